#pragma once

#include <QDate>
#include <QString>

class IniFile;

// The pesetas in a euro, fixed when the euro came: the exchange rate of a company that names
// none, and the rate of every expense's amount in euros.
constexpr double PesetasPorEuro = 166.386;

// The company settings: what a company opening copies from the configuration file into the
// main window, where every window reads them while the program runs. Until a company is
// opened every flag is 0 and every text empty.
struct AjustesEmpresa {
    // [Empresa]
    int codigo = 0;
    QString nombre;
    QString ruta;
    QString moneda;
    double cambio = 0;
    QDate inicio;
    QDate fin;
    // The company's own details, for the invoice on plain paper.
    QString cif;
    QString domicilio;
    QString poblacion;
    QString provincia;
    QString cp;
    QString telefono;
    QString inscripcion;
    QString rutaLogotipo;
    // 1: invoices print whole on plain paper; 0: values only, on the firm's stationery. A
    // configuration written before the choice existed keeps the stationery.
    int facturaPapelBlanco = 0;
    // A company kept on a database server: its server (a host, or a socket folder), port,
    // database and user; `ruta` is empty then. Never its password.
    QString servidor;
    int puerto = 5432;
    QString baseDatos;
    QString usuarioServidor;
    // [Aplicacion]
    QString otros; // the start-up password
    QString usuario;
    int progreso = 0;
    int estadoCargaVentanas = 0;
    int mostrarBBEnVentanas = 0;
    int mostrarBarrasDeBotones = 0;
    int mostrarBarraDeEstado = 0;
    int flat = 0;
    int mostrarTotal = 0;
    int mostrarFiltro = 0;
    int bloquear = 0;

    // Reads every key with its default.
    static AjustesEmpresa leer(const IniFile &ini);
    // Whether a company is configured: a folder or a server database.
    bool hayEmpresa() const { return !ruta.isEmpty() || !baseDatos.isEmpty(); }
    bool enServidor() const { return !baseDatos.isEmpty(); }
    // The paper of each company's invoices, kept by company code in its own section so that
    // opening another company brings that company's choice into [Empresa]. A company without
    // a choice of its own prints on stationery.
    static int papelDeEmpresa(const IniFile &ini, int codigo);
    static void escribirPapel(IniFile &ini, int codigo, int papelBlanco);
    // What a company gets when it is created: its invoices on plain paper.
    static void escribirNueva(IniFile &ini, int codigo);
};

// The values the main window shares with every other window: the company settings and the
// values one window writes just before another reads them. The main window is the one
// instance; windows reach it through instancia() without depending on the main window.
class ValoresPrincipales {
public:
    static ValoresPrincipales *instancia();

    AjustesEmpresa ajustes;
    QString tituloAplicacion;
    QString version;
    int modoListado = 0;
    QString modoEdicion;
    QString claveEdicion;
    QString filtroImpresion;
    QString valorSeleccionado;
    QString ficheroAyuda;

protected:
    ValoresPrincipales();
    ~ValoresPrincipales();
    ValoresPrincipales(const ValoresPrincipales &) = delete;
    ValoresPrincipales &operator=(const ValoresPrincipales &) = delete;
};

// Sections and keys of the configuration file, with their defaults.
namespace Clave {
inline const QString Aplicacion = QStringLiteral("Aplicacion");
inline const QString Empresa = QStringLiteral("Empresa");
inline const QString Visualizador = QStringLiteral("Visualizador");

inline const QString Otros = QStringLiteral("Otros");
inline const QString Usuario = QStringLiteral("Usuario");
inline const QString Progreso = QStringLiteral("Progreso");
inline const QString EstadoCargaVentanas = QStringLiteral("Estado Carga ventanas");
inline const QString MostrarBBEnVentanas = QStringLiteral("Mostrar BB en ventanas");
inline const QString Flat = QStringLiteral("Flat");
inline const QString MostrarTotal = QStringLiteral("Mostrar total");
inline const QString MostrarFiltro = QStringLiteral("Mostrar filtro");
inline const QString MostrarBarrasDeBotones = QStringLiteral("Mostrar barras de botones");
inline const QString MostrarBarraDeEstado = QStringLiteral("Mostrar barra de estado");
inline const QString Bloquear = QStringLiteral("Bloquear");
inline const QString CargarFormularios = QStringLiteral("CargarFormularios");
inline const QString InicioAplicacion = QStringLiteral("Inicio");

inline const QString Ruta = QStringLiteral("Ruta");
inline const QString Codigo = QStringLiteral("Codigo");
inline const QString Nombre = QStringLiteral("Nombre");
inline const QString Moneda = QStringLiteral("Moneda");
inline const QString Cambio = QStringLiteral("Cambio");
inline const QString Inicio = QStringLiteral("Inicio");
inline const QString Fin = QStringLiteral("Fin");
inline const QString CIF = QStringLiteral("CIF");
inline const QString Domicilio = QStringLiteral("Domicilio");
inline const QString Poblacion = QStringLiteral("Poblacion");
inline const QString Provincia = QStringLiteral("Provincia");
inline const QString CP = QStringLiteral("CP");
inline const QString Telefono = QStringLiteral("Telefono");
inline const QString Inscripcion = QStringLiteral("Inscripcion");
inline const QString RutaLogotipo = QStringLiteral("Ruta Logotipo");
inline const QString Servidor = QStringLiteral("Servidor");
inline const QString Puerto = QStringLiteral("Puerto");
inline const QString BaseDatos = QStringLiteral("BaseDatos");
inline const QString UsuarioServidor = QStringLiteral("Usuario servidor");
inline const QString FacturaPapelBlanco = QStringLiteral("Factura en papel blanco");
inline const QString PapelPorEmpresa = QStringLiteral("Factura en papel blanco por empresa");

inline const QString RutaVisualizadorPorDefecto = QStringLiteral("c:\\");

// How the invoice register's records reach the tax agency. The certificate's password is never
// written to the file.
inline const QString EnvioRegistros = QStringLiteral("Envio registros");
inline const QString EntornoEnvio = QStringLiteral("Entorno");
inline const QString DireccionEnvio = QStringLiteral("Direccion");
inline const QString CertificadoEnvio = QStringLiteral("Certificado");
inline const QString AutoridadEnvio = QStringLiteral("Autoridad");
inline const QString EsperaRespuesta = QStringLiteral("Espera respuesta");
} // namespace Clave
