// Printing on the large company: the invoice listing of its 50,000 invoices and one invoice of
// 2,000 lines, each prepared by the listing engine (every page laid out once, to count them) and
// compared with reading the same rows with plain SQLite; then the memory the engine holds while
// a preview shows pages, against the memory of keeping every page.

#include "Comparacion.h"
#include "Generador.h"

#include "app/TFormMenuPrincipal.h"
#include "common/Mensajes.h"
#include "common/MotorListado.h"
#include "common/Programa.h"
#include "common/VistaPreliminar.h"
#include "invoicing/ImpresionFactura.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>

namespace {

// The invoice of many lines the benchmark adds, and removes at the end.
const QString kFacturaLarga = QStringLiteral("LARGA0/99");
// Used both as the LIMIT on the hauls the invoice's lines are copied from and in its totals'
// description, so the invoice gets fewer lines if portes holds fewer rows.
constexpr int kLineasFacturaLarga = 2000;

// Both handles are opened in main before any benchmark runs and released after Shutdown: g_datos
// serves the engine side, g_sql the plain SQLite side and the setup SQL.
TDatos *g_datos = nullptr;
sqlite3 *g_sql = nullptr;

void ejecutar(const char *sql) {
    Comparacion::ejecutarSql(g_sql, sql);
}

// The heap the process has in use, in kilobytes: unlike its resident size, it falls again
// when memory is freed.
long memoriaKb() {
    // uordblks is glibc's count of bytes in allocated chunks; dividing by 1024 truncates, so
    // 5,000,000 bytes reads as 4,882 kB. medirMemoria prints differences between these readings.
    return long(mallinfo2().uordblks / 1024);
}

// The invoices table as the invoices window lists it: in number order, with the client's name.
std::unique_ptr<Table> tablaFacturas() {
    auto t = std::make_unique<Table>(g_datos->db, QStringLiteral("facturas.DB"));
    // The lookup matches the invoice's CIF against cliente.DB and brings back Apellidos, the same
    // pairing as the LEFT JOIN in ListadoFacturas_SQL, so both sides read the client's name.
    t->addLookupField(LookupDef{QStringLiteral("LCliente"), QStringLiteral("CIF"),
                                QStringLiteral("cliente.DB"), QStringLiteral("CIF"),
                                QStringLiteral("Apellidos"), FieldType::Text, 255});
    // The NumFactura index order matches the ORDER BY of the plain query, so both sides walk the
    // rows in the same order.
    t->setIndexFieldNames(QStringLiteral("NumFactura"));
    t->open();
    return t;
}

// Each iteration opens a new table and builds a new engine, so the time covers opening, the lookup
// and counting the pages, with nothing carried over between iterations.
void ListadoFacturas_Store(benchmark::State &state) {
    for (auto _ : state) {
        auto t = tablaFacturas();
        MotorListado motor(ImpresionFactura::listadoFacturas(), t.get());
        benchmark::DoNotOptimize(motor.numeroPaginas());
    }
}

void ListadoFacturas_SQL(benchmark::State &state) {
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        // The columns read are those the listing shows: text ones fetched as text and the three
        // amounts summed, so SQLite has to produce every value.
        sqlite3_prepare_v2(g_sql,
                           "SELECT f.NumFactura, f.Fecha, c.Apellidos, f.Euros, f.APagar, "
                           "f.OtroImporte, f.Moneda FROM facturas f LEFT JOIN cliente c ON "
                           "c.CIF = f.CIF ORDER BY f.NumFactura",
                           -1, &st, nullptr);
        double suma = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c : {0, 1, 2, 6})
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            suma += sqlite3_column_double(st, 3) + sqlite3_column_double(st, 4) +
                    sqlite3_column_double(st, 5);
        }
        sqlite3_finalize(st);
        // Keeping the sum alive stops the loop from being optimised away.
        benchmark::DoNotOptimize(suma);
    }
}

void FacturaLarga_Store(benchmark::State &state) {
    for (auto _ : state) {
        // A new ImpresionFactura is built on every iteration, so whatever it reads for the invoice
        // is read again each time.
        ImpresionFactura impresion(g_datos->db, kFacturaLarga);
        MotorListado motor(impresion.factura(true), impresion.lineas());
        benchmark::DoNotOptimize(motor.numeroPaginas());
    }
}

void FacturaLarga_SQL(benchmark::State &state) {
    // The number is converted once, outside the timed loop; SQLITE_STATIC is enough because numero
    // outlives both statements.
    const QByteArray numero = kFacturaLarga.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        // The header row is read whole, every column as text; then the lines are read in rowid
        // order, with their three text columns and the amount.
        sqlite3_prepare_v2(g_sql, "SELECT * FROM facturas WHERE NumFactura = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, numero.constData(), -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(g_sql,
                           "SELECT Fecha, NumPorte, Concepto, Importe FROM detalle WHERE "
                           "NumFactura = ? ORDER BY NumFactura, rowid",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, numero.constData(), -1, SQLITE_STATIC);
        double suma = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c : {0, 1, 2})
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            suma += sqlite3_column_double(st, 3);
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(suma);
    }
}

// Each pair names a benchmark and its description, then gives the engine side and the plain SQLite
// side that Comparacion::ejecutar runs against each other.
const std::vector<Comparacion::Par> kPares = {
    {"ListadoFacturas", "Invoice listing of 50,000 invoices: pages counted / rows read",
     ListadoFacturas_Store, ListadoFacturas_SQL, true},
    {"FacturaLarga", "Invoice of 2,000 lines on plain paper: pages counted / rows read",
     FacturaLarga_Store, FacturaLarga_SQL, true},
};

// Deleting first makes the setup repeatable: a run that stopped on a StoreError in main leaves the
// invoice behind, and creating it again would otherwise add a second copy of its rows.
void crearFacturaLarga() {
    ejecutar("BEGIN");
    const QByteArray num = kFacturaLarga.toUtf8();
    ejecutar(QByteArray("DELETE FROM detalle WHERE NumFactura = '" + num + "'").constData());
    ejecutar(QByteArray("DELETE FROM facturas WHERE NumFactura = '" + num + "'").constData());
    // The header is placed on the first client in CIF order; with no clients, no header row is
    // inserted. Its amounts are fixed values, not computed from the lines.
    ejecutar(QByteArray("INSERT INTO facturas (NumFactura, Fecha, C, CIF, Tbruto, Base, Iva, "
                        "TotalIva, TotalRecibo, APagar, Euros) SELECT '" +
                        num +
                        "', '2009-12-31', 'FACTURA', CIF, 2000000, 2000000, 16, 320000, 2320000, "
                        "2320000, 2320000 FROM cliente ORDER BY CIF LIMIT 1")
                 .constData());
    // One line per haul, taken from the first kLineasFacturaLarga hauls by ID, each with quantity
    // 1 and its price as amount, and the concept built from the haul's Carga and Descarga.
    ejecutar(QByteArray("INSERT INTO detalle (NumFactura, IDPorte, NumPorte, Fecha, Cantidad, "
                        "Precio, Importe, Concepto) SELECT '" +
                        num +
                        "', ID, Numero, Fecha, 1, Precio, Precio, 'PORTE DESDE ' || Carga || ' "
                        "HASTA ' || Descarga FROM portes ORDER BY ID LIMIT " +
                        QByteArray::number(kLineasFacturaLarga))
                 .constData());
    ejecutar("COMMIT");
}

// Runs after the benchmarks, so the large company's data is left without the extra invoice; it
// deletes the same rows as the setup, lines first.
void borrarFacturaLarga() {
    const QByteArray num = kFacturaLarga.toUtf8();
    ejecutar("BEGIN");
    ejecutar(QByteArray("DELETE FROM detalle WHERE NumFactura = '" + num + "'").constData());
    ejecutar(QByteArray("DELETE FROM facturas WHERE NumFactura = '" + num + "'").constData());
    ejecutar("COMMIT");
}

// What the engine holds while a preview of the whole listing moves among its pages, against
// what keeping every page would take; and a PDF file of every page written one page at a time.
void medirMemoria() {
    // The table is opened before the first reading, so inicio already includes it and contar
    // measures only the engine.
    auto t = tablaFacturas();
    const long inicio = memoriaKb();
    QElapsedTimer reloj;
    reloj.start();
    MotorListado motor(ImpresionFactura::listadoFacturas(), t.get());
    // Counting lays out every page once; preparado - inicio is what the engine keeps after that.
    const int paginas = motor.numeroPaginas();
    const qint64 contar = reloj.restart();
    const long preparado = memoriaKb();
    // Six pages in jumping order (start, middle, end and back), each laid out on request; with 300
    // pages these are 0, 1, 150, 299, 100 and 2.
    for (int i : {0, 1, paginas / 2, paginas - 1, paginas / 3, 2})
        benchmark::DoNotOptimize(motor.pagina(i).elementos.size());
    const qint64 hojear = reloj.restart();
    const long hojeado = memoriaKb();
    // The preview window going through the listing, every page in turn painted on screen.
    qint64 vistaMs = 0;
    long vista = 0;
    int imagenes = 0;
    {
        // The window lives in its own block, so it and any page images it keeps are freed before
        // the PDF is measured; imagenesGuardadas is read inside the block for that reason.
        VistaPreliminar ventana(motor, motor.listado().titulo);
        ventana.resize(1280, 1000);
        ventana.show();
        QApplication::processEvents(); // exposed, so that painting happens
        reloj.restart();
        for (int i = 0; i < paginas; ++i) {
            // repaint paints at once rather than queueing an update, so every page is really
            // painted inside the timed loop without running an event loop.
            ventana.hojas()->irAPagina(i);
            ventana.hojas()->viewport()->repaint();
        }
        vistaMs = reloj.restart();
        vista = memoriaKb();
        imagenes = ventana.hojas()->imagenesGuardadas();
    }
    reloj.restart();
    QTemporaryDir dir;
    // The PDF is written from the engine after the window is gone; its result is only reported,
    // and a failure does not stop the run.
    const bool pdf = motor.guardarPdf(dir.filePath(QStringLiteral("listado.pdf")));
    const qint64 escribir = reloj.restart();
    const long escrito = memoriaKb();
    qint64 elementos = 0;
    // Walking paginas() asks the engine for every page at once; the reading taken after it gives
    // the cost of keeping them all, printed as the last line.
    for (const PaginaListado &p : motor.paginas())
        elementos += p.elementos.size();
    const long todas = memoriaKb();
    std::printf("\nHeap in use before the listing: %ld kB.", inicio);
    std::printf("\nInvoice listing: %d pages (%lld elements in all).\n", paginas,
                static_cast<long long>(elementos));
    std::printf("  pages counted: %lld ms, heap in use +%ld kB\n", static_cast<long long>(contar),
                preparado - inicio);
    std::printf("  six pages laid out on their own: %lld ms, +%ld kB more\n",
                static_cast<long long>(hojear), hojeado - preparado);
    std::printf("  preview window painting every page in turn: %lld ms, +%ld kB more (%d page "
                "images kept)\n",
                static_cast<long long>(vistaMs), vista - hojeado, imagenes);
    std::printf("  PDF of every page%s: %lld ms, +%ld kB more\n", pdf ? "" : " (FAILED)",
                static_cast<long long>(escribir), escrito - hojeado);
    std::printf("  every page kept at once (what the engine no longer does): +%ld kB more\n\n",
                todas - escrito);
    // Flushed so the figures appear before the benchmark library starts its own output.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    // Set before the QApplication is built, so windows such as the preview can be shown and
    // painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char *> args = Comparacion::argumentos(argc, argv);
    int n = int(args.size());
    // Initialize removes the flags it knows and updates n; any that are left over are reported,
    // and the run ends with 1.
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    // The application gets only the arguments the benchmark library left.
    QApplication app(n, args.data());
    Comparacion::MensajesAbortan mensajes;
    // Installed for the whole run and removed at the end, before mensajes goes out of scope.
    ServicioMensajes::instalar(&mensajes);
    QTemporaryDir programa;
    // The program folder is a temporary directory, removed when main returns.
    Programa::fijarCarpeta(programa.path());
    TFormMenuPrincipal principal;
    principal.ajustes.codigo = 1;
    principal.ajustes.nombre = QStringLiteral("EMPRESA GRANDE");
    principal.ajustes.moneda = QStringLiteral("Euros");
    principal.ajustes.cambio = 1;
    try {
        const QString carpeta = Comparacion::carpetaDatos();
        Comparacion::prepararDatos(carpeta);
        g_datos = new TDatos;
        g_datos->db->setPath(carpeta);
        g_datos->db->open();
        g_sql = Comparacion::abrirSql(carpeta);
        // The long invoice must exist before medirMemoria and the pairs run, since FacturaLarga
        // prints it.
        crearFacturaLarga();
        std::printf("Empresa: %s\n", qPrintable(carpeta));
        medirMemoria();
        Comparacion::ejecutar(kPares);
        borrarFacturaLarga();
    } catch (const StoreError &e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    ServicioMensajes::instalar(nullptr);
    sqlite3_close(g_sql);
    delete g_datos;
    return 0;
}
