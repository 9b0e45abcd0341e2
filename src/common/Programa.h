#pragma once

#include <QString>

// Where the program keeps its files: the program folder is the executable's folder, or the one
// named by VELMORA_HOME when it is set.
namespace Programa {

QString titulo();  // the application title
QString version(); // the version text

QString carpeta();
void fijarCarpeta(const QString &folder); // tests and tools point it elsewhere
// The configuration file: the executable's name with ".INI", in the program folder.
QString ficheroIni();
void fijarNombreEjecutable(const QString &baseName);

QString carpetaTablas();
QString carpetaTemp();
QString carpetaAyuda();
QString ficheroAyuda();
// Gives the program folder what a company needs even on a first start without any: the
// empty-table template in "Tablas" (made from the table declarations when missing), the
// company registry "empresas.db" and "TEMP". Throws StoreError when one cannot be made.
void prepararCarpeta();
// The single-instance lock: in the program folder, so that one program works on a folder
// whoever starts it and from whichever session.
QString ficheroBloqueo();

} // namespace Programa
