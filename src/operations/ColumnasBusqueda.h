#pragma once

#include "common/ColumnaRejilla.h"

#include <QList>

// The columns of the drop-downs that pick a truck, a client or a place in the hauls, reports and
// trips windows and in the new-trip wizard: the same lists everywhere a haul is typed.
inline const QList<ColumnaRejilla> kColumnasCamion = {
    {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 80},
    {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 70},
    {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 150}};
inline const QList<ColumnaRejilla> kColumnasCliente = {
    {QStringLiteral("Apellidos"), QStringLiteral("Nombre"), 220},
    {QStringLiteral("CIF"), QStringLiteral("CIF"), 90}};
inline const QList<ColumnaRejilla> kColumnasLugar = {
    {QStringLiteral("Lugar"), QStringLiteral("Lugar"), 220}};
