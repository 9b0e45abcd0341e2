/*
 * Loads the company settings from the configuration file and keeps each company's invoice-paper
 * choice under its code. It also tracks the one shared ValoresPrincipales object through a global
 * pointer that its constructor sets and its destructor clears.
 */
#include "common/Configuracion.h"

#include "store/IniFile.h"

AjustesEmpresa AjustesEmpresa::leer(const IniFile &ini) {
    using namespace Clave;
    // A missing key gets a default that differs from the struct's: every [Aplicacion] integer
    // except bloquear reads as 1, the port as 5432 and the rate as PesetasPorEuro, while codigo,
    // facturaPapelBlanco and bloquear read as 0.
    AjustesEmpresa a;
    a.codigo = ini.readInteger(Empresa, Codigo, 0);
    a.nombre = ini.readString(Empresa, Nombre, QString());
    a.ruta = ini.readString(Empresa, Ruta, QString());
    a.moneda = ini.readString(Empresa, Moneda, QString());
    a.cambio = ini.readFloat(Empresa, Cambio, PesetasPorEuro);
    a.inicio = ini.readDate(Empresa, Inicio, QDate());
    a.fin = ini.readDate(Empresa, Fin, QDate());
    a.cif = ini.readString(Empresa, CIF, QString());
    a.domicilio = ini.readString(Empresa, Domicilio, QString());
    a.poblacion = ini.readString(Empresa, Poblacion, QString());
    a.provincia = ini.readString(Empresa, Provincia, QString());
    a.cp = ini.readString(Empresa, CP, QString());
    a.telefono = ini.readString(Empresa, Telefono, QString());
    a.inscripcion = ini.readString(Empresa, Inscripcion, QString());
    a.rutaLogotipo = ini.readString(Empresa, RutaLogotipo, QString());
    a.facturaPapelBlanco = ini.readInteger(Empresa, FacturaPapelBlanco, 0);
    a.servidor = ini.readString(Empresa, Servidor, QString());
    a.puerto = ini.readInteger(Empresa, Puerto, 5432);
    a.baseDatos = ini.readString(Empresa, BaseDatos, QString());
    a.usuarioServidor = ini.readString(Empresa, UsuarioServidor, QString());
    a.otros = ini.readString(Aplicacion, Otros, QString());
    a.usuario = ini.readString(Aplicacion, Usuario, QString());
    a.progreso = ini.readInteger(Aplicacion, Progreso, 1);
    a.estadoCargaVentanas = ini.readInteger(Aplicacion, EstadoCargaVentanas, 1);
    a.mostrarBBEnVentanas = ini.readInteger(Aplicacion, MostrarBBEnVentanas, 1);
    a.mostrarBarrasDeBotones = ini.readInteger(Aplicacion, MostrarBarrasDeBotones, 1);
    a.mostrarBarraDeEstado = ini.readInteger(Aplicacion, MostrarBarraDeEstado, 1);
    a.flat = ini.readInteger(Aplicacion, Flat, 1);
    a.mostrarTotal = ini.readInteger(Aplicacion, MostrarTotal, 1);
    a.mostrarFiltro = ini.readInteger(Aplicacion, MostrarFiltro, 1);
    a.bloquear = ini.readInteger(Aplicacion, Bloquear, 0);
    return a;
}

int AjustesEmpresa::papelDeEmpresa(const IniFile &ini, int codigo) {
    // Only a stored 1 counts as plain paper; a missing key, 0 or any other number gives 0.
    return ini.readInteger(Clave::PapelPorEmpresa, QString::number(codigo), 0) == 1 ? 1 : 0;
}

void AjustesEmpresa::escribirPapel(IniFile &ini, int codigo, int papelBlanco) {
    ini.writeInteger(Clave::PapelPorEmpresa, QString::number(codigo), papelBlanco);
    // The [Empresa] copy changes only when its code is this one: with company 7 open,
    // escribirPapel(ini, 3, 1) writes only the per-company key 3.
    if (ini.readInteger(Clave::Empresa, Clave::Codigo, -1) == codigo)
        ini.writeInteger(Clave::Empresa, Clave::FacturaPapelBlanco, papelBlanco);
}

void AjustesEmpresa::escribirNueva(IniFile &ini, int codigo) {
    escribirPapel(ini, codigo, 1);
}

namespace {
ValoresPrincipales *g_valores = nullptr;
}

ValoresPrincipales *ValoresPrincipales::instancia() {
    return g_valores;
}
ValoresPrincipales::ValoresPrincipales() {
    // The most recently constructed instance becomes the one instancia() returns.
    g_valores = this;
}
ValoresPrincipales::~ValoresPrincipales() {
    // The pointer is cleared only if no later instance has replaced it.
    if (g_valores == this)
        g_valores = nullptr;
}
