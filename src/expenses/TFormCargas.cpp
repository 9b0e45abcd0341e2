/*
 * Builds the dialog that reads an external expense file, either to summarise it or to load it into
 * the open company. The constructor lays out the kind check boxes, the source path, the file type,
 * the date range and the load options, and wires the four buttons. Both actions follow the same
 * path: opciones reads and checks the boxes into a CargaGastos::Opciones, comprobarFichero checks
 * that the file exists, and then CargaGastos::precarga or CargaGastos::cargar does the work. Each
 * action shows its result, or the StoreError it caught, in a message box. The wait cursor is
 * always paired with a restore, on the failure path as well.
 */
#include "expenses/TFormCargas.h"

#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "common/Programa.h"
#include "common/Progreso.h"
#include "store/Dates.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Both masks go through Mascaras::aQt before they reach QLineEdit::setInputMask, so they are
// written in that helper's notation rather than Qt's.
const QString kMascaraFecha = QStringLiteral("!99/99/0000;1;_");
const QString kMascaraAno = QStringLiteral("0000;1;_");

// Makes a masked edit box with an object name and a starting text; the caller's layout takes
// ownership of it.
QLineEdit *caja(const QString &nombre, const QString &mascara, const QString &valor) {
    auto *e = new QLineEdit;
    e->setObjectName(nombre);
    e->setInputMask(Mascaras::aQt(mascara));
    e->setText(valor);
    return e;
}

// Makes a named push button that is never auto-default.
QPushButton *boton(const QString &nombre, const QString &texto) {
    auto *b = new QPushButton(texto);
    b->setObjectName(nombre);
    // With auto-default off, pressing Enter in a text box does not trigger whichever button last
    // had focus.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFormCargas::TFormCargas(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    using CargaGastos::Clase;
    setObjectName(QStringLiteral("FormCargas"));
    setWindowTitle(QStringLiteral("Cargas de datos externas..."));

    auto *datos = new QGroupBox(QStringLiteral("Datos a cargar "));
    auto *rejillaDatos = new QGridLayout(datos);
    // Each kind pairs the CargaGastos::Clase it loads with the object name and caption of its
    // check box. The order of this list is the order in which kinds reach Opciones::clases.
    const QList<std::tuple<Clase, const char *, const char *>> clases = {
        {Clase::Varios, "CBGastosVarios", "&Gastos varios"},
        {Clase::Telefono, "CBTelefono", "T&eléfono"},
        {Clase::Taller, "CBTaller", "&Taller"},
        {Clase::SeguridadSocial, "CBSeguridadSocial", "&Seguridad social"},
        {Clase::Itv, "CBITV", "&ITV"},
        {Clase::Sello, "CBSello", "&Sello"},
        {Clase::Seguros, "CBSeguros", "Seguros"},
    };
    // The seven boxes fill the grid column by column, four rows high: i % 4 gives the row and i /
    // 4 the column. Indices 0–3 land in column 0 and 4–6 in rows 0–2 of column 1, which leaves
    // cell (3,1) free for "Otros".
    int i = 0;
    for (const auto &[clase, nombre, texto] : clases) {
        auto *cb = new QCheckBox(QString::fromUtf8(texto));
        cb->setObjectName(QString::fromLatin1(nombre));
        cb->setChecked(true);
        rejillaDatos->addWidget(cb, i % 4, i / 4);
        m_clases << qMakePair(clase, cb);
        ++i;
    }
    // "Otros" is disabled and is not added to m_clases, so it never reaches the options.
    auto *otros = new QCheckBox(QStringLiteral("Otros"));
    otros->setObjectName(QStringLiteral("CBOtros"));
    otros->setEnabled(false);
    rejillaDatos->addWidget(otros, 3, 1);

    auto *origen = new QGroupBox(QStringLiteral("Origen de la carga "));
    auto *filaOrigen = new QHBoxLayout(origen);
    m_ruta = new QLineEdit;
    m_ruta->setObjectName(QStringLiteral("TxtRuta"));
    m_ruta->setMinimumWidth(380);
    auto *bBuscar = boton(QStringLiteral("BBuscar"), QStringLiteral("&Buscar"));
    filaOrigen->addWidget(m_ruta, 1);
    filaOrigen->addWidget(bBuscar);

    auto *tipo = new QGroupBox(QStringLiteral("Tipo de fichero de carga "));
    auto *filaTipo = new QHBoxLayout(tipo);
    // The file type radios are display only: the options read none of them.
    for (const char *t : {"Access", "Paradox", "DBase", "Fichero de texto"}) {
        auto *r = new QRadioButton(QString::fromLatin1(t));
        r->setObjectName(QStringLiteral("RB") + QString::fromLatin1(t).remove(' '));
        // filaTipo->count() is 0 only while the first radio, "Access", is being added, so that
        // radio is the only one checked and enabled. Its object name drops the spaces, so "Fichero
        // de texto" becomes "RBFicherodetexto".
        r->setChecked(filaTipo->count() == 0);
        r->setEnabled(filaTipo->count() == 0);
        filaTipo->addWidget(r);
    }

    auto *fechas = new QGroupBox(QStringLiteral("Intervalo de fechas a cargar "));
    auto *filaFechas = new QHBoxLayout(fechas);
    m_desde = caja(QStringLiteral("TxtDesde"), kMascaraFecha, QStringLiteral("01/01/2001"));
    m_hasta = caja(QStringLiteral("TxtHasta"), kMascaraFecha, QStringLiteral("31/12/2001"));
    m_ejercicio = caja(QStringLiteral("TxtEjercicio"), kMascaraAno, QStringLiteral("2001"));
    // Each label becomes the buddy of its box, so the & shortcuts in "&Desde:" and "&Hasta:" move
    // focus to the matching date box.
    for (const auto &[texto, e] : {std::pair{"&Desde:", m_desde}, std::pair{"&Hasta:", m_hasta},
                                   std::pair{"Ejercicio:", m_ejercicio}}) {
        auto *l = new QLabel(QString::fromLatin1(texto));
        l->setBuddy(e);
        filaFechas->addWidget(l);
        filaFechas->addWidget(e);
    }

    auto *parametros = new QGroupBox(QStringLiteral("Parámetros de la carga "));
    auto *colParametros = new QVBoxLayout(parametros);
    m_recargar = new QCheckBox(QStringLiteral("Volver a cargar gastos que ya han sido cargados"));
    m_recargar->setObjectName(QStringLiteral("CBRecargar"));
    m_avisar =
        new QCheckBox(QStringLiteral("Avisar si la matrícula del la carga no existe en Camiones"));
    m_avisar->setObjectName(QStringLiteral("CBAvisar"));
    m_avisar->setChecked(true);
    colParametros->addWidget(m_recargar);
    colParametros->addWidget(m_avisar);

    auto *bPrecarga = boton(QStringLiteral("BPrecarga"), QStringLiteral("&Precarga"));
    auto *bCarga = boton(QStringLiteral("BCargaDefinitiva"), QStringLiteral("&Carga definitiva"));
    auto *bCerrar = boton(QStringLiteral("BCerrar"), QStringLiteral("Ce&rrar"));
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(bPrecarga);
    botones->addWidget(bCarga);
    botones->addWidget(bCerrar);

    auto *capa = new QVBoxLayout(this);
    for (QWidget *w : {static_cast<QWidget *>(datos), static_cast<QWidget *>(origen),
                       static_cast<QWidget *>(tipo), static_cast<QWidget *>(fechas),
                       static_cast<QWidget *>(parametros)})
        capa->addWidget(w);
    capa->addLayout(botones);
    // SetFixedSize keeps the dialog at its layout's size hint, in line with the fixed-size window
    // hint given to QDialog.
    capa->setSizeConstraint(QLayout::SetFixedSize);

    // The default chooser offers one filter for each file type, plus all files.
    elegirFichero = [](QWidget *padre, const QString &propuesto) {
        return QFileDialog::getOpenFileName(
            padre, QStringLiteral("Abrir fichero para carga de datos..."), propuesto,
            QStringLiteral("Access (*.mdb);;Paradox (*.db);;DBase (*.dbf);;Texto (*.txt);;Todos "
                           "los archivos (*)"));
    };
    connect(bBuscar, &QPushButton::clicked, this, &TFormCargas::buscar);
    connect(bPrecarga, &QPushButton::clicked, this, &TFormCargas::precarga);
    connect(bCarga, &QPushButton::clicked, this, &TFormCargas::cargaDefinitiva);
    // Cerrar rejects the dialog; nothing is saved on close.
    connect(bCerrar, &QPushButton::clicked, this, &QDialog::reject);
}

// Every time the dialog is shown, the path is reset to the default load file under the program
// folder, or cleared when that file does not exist. A path typed before the dialog was hidden is
// replaced.
void TFormCargas::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    const QString ruta = CargaGastos::rutaPredeterminada(Programa::carpeta());
    m_ruta->setText(QFileInfo::exists(ruta) ? QDir::toNativeSeparators(ruta) : QString());
}

// The chooser opens in the folder of the current path and proposes "Gastos transportes" there. An
// empty path is tested separately because QFileInfo of an empty string resolves to the working
// directory. When the path is empty, or its folder is not a directory, the chooser falls back to
// "CARGAS DE GASTOS" under the program folder.
void TFormCargas::buscar() {
    QString carpeta = QFileInfo(m_ruta->text()).absolutePath();
    if (m_ruta->text().isEmpty() || !QFileInfo(carpeta).isDir())
        carpeta = QDir(Programa::carpeta()).filePath(QStringLiteral("CARGAS DE GASTOS"));
    const QString elegido =
        elegirFichero(this, QDir(carpeta).filePath(QStringLiteral("Gastos transportes")));
    // A cancelled chooser returns an empty string and leaves the path unchanged.
    if (!elegido.isEmpty())
        m_ruta->setText(QDir::toNativeSeparators(elegido));
}

// Fills every field of o that the loaders read, except the warning switch, which cargaDefinitiva
// reads straight from its box.
bool TFormCargas::opciones(CargaGastos::Opciones &o) {
    // The path is trimmed and stored with '/' separators. The box keeps native separators for
    // display only.
    o.ruta = QDir::fromNativeSeparators(m_ruta->text().trimmed());
    o.clases.clear();
    // o.clases is cleared first and rebuilt with the ticked kinds, in the order of m_clases.
    for (const auto &[clase, cb] : m_clases)
        if (cb->isChecked())
            o.clases << clase;
    o.recargar = m_recargar->isChecked();
    // "Desde" is checked before "Hasta". The first date that does not parse takes the focus and
    // stops the check, so at most one error is shown.
    for (const auto &[caja, fecha] : {std::pair{m_desde, &o.desde}, std::pair{m_hasta, &o.hasta}}) {
        *fecha = Dates::parse(caja->text());
        if (!fecha->isValid()) {
            msError(QStringLiteral("'%1' no es una fecha válida.").arg(caja->text()));
            caja->setFocus();
            return false;
        }
    }
    // The year must parse as an integer, form a valid 1 January, and be at least 1000. "2001"
    // passes; "999" fails on the last test, and 0 fails because QDate has no year 0.
    bool ok = false;
    o.ejercicio = m_ejercicio->text().trimmed().toInt(&ok);
    if (!ok || !QDate(o.ejercicio, 1, 1).isValid() || o.ejercicio < 1000) {
        msError(QStringLiteral("'%1' no es un año válido.").arg(m_ejercicio->text()));
        m_ejercicio->setFocus();
        return false;
    }
    return true;
}

bool TFormCargas::comprobarFichero(const CargaGastos::Opciones &o) {
    if (QFileInfo(o.ruta).isFile())
        return true;
    // The loop runs once for each ticked kind: with three kinds ticked, the same warning appears
    // three times, and with none ticked it does not appear at all.
    for (int i = 0; i < o.clases.size(); ++i)
        msAtencion(QStringLiteral("El fichero seleccionado para la carga de gastos externa: ") +
                   m_ruta->text() +
                   QStringLiteral(" no existe. Compruebe la ruta seleccionada y vuelva a "
                                  "intentarlo."));
    return false;
}

// Unlike the definitive load, the summary needs no open company.
void TFormCargas::precarga() {
    CargaGastos::Opciones o;
    if (!opciones(o))
        return;
    // With a missing file the summary is still built and shown, after the file warning.
    if (!comprobarFichero(o)) {
        o.clases.clear(); // the kinds add nothing to the summary
        msInfo(CargaGastos::precarga(o));
        return;
    }
    // The wait cursor is restored on both the normal path and the StoreError path, so the stack of
    // override cursors stays balanced.
    QString texto;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        texto = CargaGastos::precarga(o);
        QApplication::restoreOverrideCursor();
    } catch (const StoreError &e) {
        QApplication::restoreOverrideCursor();
        msError(e.message());
        return;
    }
    msInfo(texto);
}

// The checks run in order: readable options, then an existing file, then an open company. Any of
// them failing stops the load before the database is touched.
void TFormCargas::cargaDefinitiva() {
    CargaGastos::Opciones o;
    if (!opciones(o))
        return;
    if (!comprobarFichero(o)) {
        msError(QStringLiteral("No se ha realizado la carga: el fichero %1 no existe.")
                    .arg(m_ruta->text()));
        return;
    }
    TDatos *datos = TDatos::instancia();
    if (!datos || !datos->db->isOpen()) {
        msError(QStringLiteral("No hay ninguna empresa abierta en la que cargar los gastos."));
        return;
    }
    // The warning switch is read once, before loading starts, and the lambda captures a copy of
    // it.
    const bool avisar = m_avisar->isChecked();
    CargaGastos::Seguimiento seguimiento;
    // The wait cursor is lifted while a warning box is open and set again afterwards. The set and
    // restore calls stay paired, so the cursor stack the caller later unwinds is unchanged.
    seguimiento.aviso = [avisar](const QString &texto) {
        if (!avisar)
            return;
        QApplication::restoreOverrideCursor();
        msAtencion(texto);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    };
    seguimiento.fase = [](const QString &texto, int maximo) {
        // A phase reported with a maximum of 0 is shown with a maximum of 1.
        Progreso::mostrar(texto, std::max(maximo, 1));
    };
    seguimiento.paso = [](const QString &texto, int posicion) {
        Progreso::texto(texto);
        Progreso::posicion(posicion);
    };
    // Default-constructed so the try block has something to assign to; its informe is shown only
    // when cargar returns normally.
    CargaGastos::Resultado r;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        r = CargaGastos::cargar(*datos->db, o, seguimiento);
    } catch (const StoreError &e) {
        // On failure the progress window is closed before the cursor is restored, matching the
        // order of the normal path below.
        Progreso::cerrar();
        QApplication::restoreOverrideCursor();
        msError(e.message());
        return;
    }
    Progreso::cerrar();
    QApplication::restoreOverrideCursor();
    msInfo(r.informe);
}
