/*
 * Builds a two-tab dialog: one tab copies the open company's database file and backup log into a
 * folder picked from a drive combo and folder tree, the other reads a backup log from a picked
 * folder, shows its details and copies that backup into the folder the registry gives for its
 * company. Each tab's widgets are grouped in a Lista, whose folder tree drives a file list limited
 * to kFicheros and its count. Both commands close every shared table and the database connection
 * before files are touched. Restoring locks the destination folder, asks before losing invoice
 * register records, and removes a destination it created itself when a later step fails or the
 * user declines.
 */
#include "companies/TFormCopiaSeguridad.h"

#include "common/Configuracion.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "common/Programa.h"
#include "common/Progreso.h"
#include "companies/CopiaSeguridad.h"
#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QMenu>
#include <QPushButton>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The files a backup or a restore replaces, the only ones either copies.
const QStringList kFicheros = {CopiaSeguridad::kBase, CopiaSeguridad::kLog};

// Returns default-constructed settings when ValoresPrincipales has no instance, so callers never
// dereference a null pointer.
AjustesEmpresa ajustes() {
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    return v ? v->ajustes : AjustesEmpresa();
}

// The system's kilobyte figures: whole kilobytes with thousands separators.
QString kilobytes(qint64 bytes) {
    // bytes / 1024 is integer division done before the conversion to double, so partial kilobytes
    // are dropped: 1,536,000 bytes gives 1500, shown with the format's thousands grouping and "
    // KBytes" appended.
    return Formato::formatFloat(QStringLiteral("###,###,###,##0;-###,###,###,##0;0"),
                                double(bytes / 1024)) +
           QStringLiteral(" KBytes");
}

// Every read-only box gets an object name, which is how textoDetalle and mostrarDetalles find the
// restore details later with findChild.
QLineEdit *caja(QWidget *padre, const QString &nombre) {
    auto *c = new QLineEdit(padre);
    c->setObjectName(nombre);
    c->setReadOnly(true);
    return c;
}

} // namespace

TFormCopiaSeguridad::TFormCopiaSeguridad(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCopiaSeguridad"));
    setWindowTitle(QStringLiteral("Copia de seguridad..."));
    // Closing does not delete the dialog; its lifetime stays with whoever created it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *pestanas = new QTabWidget(this);

    // Making a backup.
    auto *copia = new QWidget;
    auto *capaCopia = new QVBoxLayout(copia);
    auto *empresa = new QFormLayout;
    m_empresa = caja(copia, QStringLiteral("TxtEmpresa"));
    empresa->addRow(QStringLiteral("Empresa a copiar:"), m_empresa);
    capaCopia->addLayout(empresa);
    // crearLista fills m_copia's pointers, so m_copia.carpetas is only valid after this call; the
    // context menu set up below depends on that order.
    capaCopia->addWidget(crearLista(
        m_copia,
        QStringLiteral("Seleccione la unidad y la carpeta donde desee realizar la copia de "
                       "seguridad"),
        kFicheros, QStringLiteral("Estos ficheros serán reemplazados por los actuales ")));
    auto *espacio = new QFormLayout;
    m_total = caja(copia, QStringLiteral("TxtTotal"));
    m_libre = caja(copia, QStringLiteral("TxtLibre"));
    m_ocupado = caja(copia, QStringLiteral("TxtOcupado"));
    espacio->addRow(QStringLiteral("Espacio Total:"), m_total);
    espacio->addRow(QStringLiteral("Espacio Libre:"), m_libre);
    espacio->addRow(QStringLiteral("Espacio Ocupado:"), m_ocupado);
    capaCopia->addLayout(espacio);
    auto *hacer = new QPushButton(QStringLiteral("&Hacer copia de seguridad"), copia);
    hacer->setObjectName(QStringLiteral("BHacerCopia"));
    connect(hacer, &QPushButton::clicked, this, &TFormCopiaSeguridad::hacerCopia);
    capaCopia->addWidget(hacer, 0, Qt::AlignRight);
    m_copia.carpetas->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built on the stack at each right-click and exec blocks until a choice is made,
    // offering the same commands as the buttons.
    connect(m_copia.carpetas, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Nueva carpeta"), this, &TFormCopiaSeguridad::nuevaCarpeta);
        menu.addAction(QStringLiteral("Eliminar carpeta"), this,
                       &TFormCopiaSeguridad::eliminarCarpeta);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Hacer copia de seguridad"), this,
                       &TFormCopiaSeguridad::hacerCopia);
        menu.exec(m_copia.carpetas->viewport()->mapToGlobal(p));
    });
    pestanas->addTab(copia, QStringLiteral("   Hacer Copia de Seguridad   "));

    // Restoring one.
    auto *restaurarPagina = new QWidget;
    auto *capaRestaurar = new QVBoxLayout(restaurarPagina);
    capaRestaurar->addWidget(crearLista(
        m_restaurar,
        QStringLiteral("Seleccione la unidad y la carpeta donde se encuentre la copia de "
                       "seguridad"),
        kFicheros, QString()));
    auto *detalles = new QFormLayout;
    // The five detail boxes are kept by object name only; mostrarDetalles and textoDetalle look
    // them up by these exact names, so renaming one here means renaming it there too.
    for (const auto &[nombre, etiqueta] :
         {std::pair{"TxtEmpresaRestaurar", "Empresa a restaurar:"},
          std::pair{"TxtFechaCopia", "Fecha copia:"}, std::pair{"TxtHoraCopia", "Hora copia:"},
          std::pair{"TxtUsuario", "Usuario:"}, std::pair{"TxtRuta", "Ruta a restaurar:"}})
        detalles->addRow(QString::fromUtf8(etiqueta),
                         caja(restaurarPagina, QString::fromLatin1(nombre)));
    capaRestaurar->addLayout(detalles);
    auto *restaurarBoton =
        new QPushButton(QStringLiteral("&Restaurar copia de seguridad"), restaurarPagina);
    restaurarBoton->setObjectName(QStringLiteral("BRestaurar"));
    connect(restaurarBoton, &QPushButton::clicked, this, &TFormCopiaSeguridad::restaurar);
    capaRestaurar->addWidget(restaurarBoton, 0, Qt::AlignRight);
    pestanas->addTab(restaurarPagina, QStringLiteral("   Restaurar Copia de Seguridad"));
    // crearLista already connected this selection model to leerFicheros; this second connection
    // runs after it and refreshes the backup details for the newly current folder.
    connect(m_restaurar.carpetas->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFormCopiaSeguridad::mostrarDetalles);

    auto *cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("BCerrar"));
    // Cerrar rejects: the dialog never reports an accepted result.
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    auto *capa = new QVBoxLayout(this);
    capa->addWidget(pestanas, 1);
    capa->addWidget(cerrar, 0, Qt::AlignRight);
    resize(760, 640);

    const AjustesEmpresa a = ajustes();
    // Shows the open company as code, dash and name, for example code 12 becomes "12 - " followed
    // by the name.
    m_empresa->setText(QString::number(a.codigo) + QStringLiteral(" - ") + a.nombre);
    // Both lists start in the user's documents, where a backup usually goes.
    const QString inicio = QDir::homePath();
    seleccionarCarpetaCopia(inicio);
    seleccionarCarpetaRestaurar(inicio);
    const QStorageInfo unidad(inicio);
    // The combo is not editable, so setCurrentText only selects the volume root if it matches one
    // of the mounted volumes listed; it emits no textActivated, which is why the space is shown
    // explicitly below.
    m_copia.unidad->setCurrentText(unidad.rootPath());
    mostrarEspacio(inicio);
}

// The lambdas capture a pointer to l, which is always one of the members m_copia or m_restaurar,
// so the pointer stays valid as long as the dialog that owns the connections.
QWidget *TFormCopiaSeguridad::crearLista(Lista &l, const QString &texto,
                                         const QStringList &patrones,
                                         const QString &textoFicheros) {
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    l.patrones = patrones;
    l.unidad = new QComboBox(w);
    l.unidad->setObjectName(QStringLiteral("CBUnidad"));
    // Only volumes that report valid and ready are offered in the drive combo.
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady())
            l.unidad->addItem(s.rootPath());
    l.modelo = new QFileSystemModel(w);
    // The tree shows directories only, without . and ..; files are listed separately by
    // leerFicheros.
    l.modelo->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // Watching from the filesystem root lets index() find any folder passed later by path.
    l.modelo->setRootPath(QDir::rootPath());
    l.carpetas = new QTreeView(w);
    l.carpetas->setObjectName(QStringLiteral("Carpetas"));
    l.carpetas->setModel(l.modelo);
    // Every column after the name (size, type, date) is hidden, along with the header.
    for (int c = 1; c < l.modelo->columnCount(); ++c)
        l.carpetas->hideColumn(c);
    l.carpetas->header()->hide();
    l.ficheros = new QListWidget(w);
    l.ficheros->setObjectName(QStringLiteral("Ficheros"));
    l.numero = caja(w, QStringLiteral("TxtNumeroFicheros"));
    Lista *lista = &l;
    connect(l.unidad, &QComboBox::textActivated, this,
            [this, lista](const QString &raiz) { elegirUnidad(*lista, raiz); });
    connect(l.carpetas->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, lista] { leerFicheros(*lista); });
    g->addWidget(new QLabel(texto, w), 0, 0, 1, 2);
    g->addWidget(l.unidad, 1, 0);
    g->addWidget(l.carpetas, 2, 0);
    // Only the copy tab passes a warning text; the restore tab passes an empty one and gets no
    // label.
    if (!textoFicheros.isEmpty())
        g->addWidget(new QLabel(textoFicheros, w), 1, 1);
    g->addWidget(l.ficheros, 2, 1);
    auto *numero = new QHBoxLayout;
    numero->addWidget(new QLabel(QStringLiteral("Nº de ficheros: "), w));
    numero->addWidget(l.numero);
    g->addLayout(numero, 3, 1);
    return w;
}

// Moving the tree to the drive root fires currentChanged, which refreshes the file list; only the
// copy tab shows drive space, so the restore tab skips it.
void TFormCopiaSeguridad::elegirUnidad(Lista &l, const QString &raiz) {
    l.carpetas->setCurrentIndex(l.modelo->index(raiz));
    if (&l == &m_copia)
        mostrarEspacio(raiz);
}

void TFormCopiaSeguridad::mostrarEspacio(const QString &carpeta) {
    const QStorageInfo s(carpeta);
    // An invalid volume or one reporting zero size leaves the previous figures in place.
    if (!s.isValid() || s.bytesTotal() <= 0)
        return;
    // Both figures are cut to whole kilobytes before subtracting, so the three always add up:
    // 10,000 bytes total and 3,000 free become 9,216 and 2,048, used is 7,168, shown as 9, 2 and 7
    // KBytes.
    const qint64 total = s.bytesTotal() / 1024 * 1024;
    const qint64 libre = s.bytesAvailable() / 1024 * 1024;
    m_total->setText(kilobytes(total));
    m_libre->setText(kilobytes(libre));
    m_ocupado->setText(kilobytes(total - libre));
}

// Lists, in the selected folder, only files matching the patterns, case-sensitively and sorted by
// name; with no folder selected the list stays empty and the count shows 0.
void TFormCopiaSeguridad::leerFicheros(Lista &l) {
    l.ficheros->clear();
    const QString carpeta = carpetaSeleccionada(l);
    if (!carpeta.isEmpty())
        l.ficheros->addItems(
            QDir(carpeta).entryList(l.patrones, QDir::Files | QDir::CaseSensitive, QDir::Name));
    l.numero->setText(QString::number(l.ficheros->count()));
}

QString TFormCopiaSeguridad::carpetaSeleccionada(const Lista &l) const {
    const QModelIndex i = l.carpetas->currentIndex();
    // An empty string means nothing is current in the tree; every caller takes it as no folder
    // chosen.
    return i.isValid() ? l.modelo->filePath(i) : QString();
}

void TFormCopiaSeguridad::seleccionarCarpetaCopia(const QString &carpeta) {
    m_copia.carpetas->setCurrentIndex(m_copia.modelo->index(carpeta));
    // currentChanged already refreshes the files, but it does not fire when the folder was already
    // current, so the explicit call covers that case.
    leerFicheros(m_copia);
}

void TFormCopiaSeguridad::seleccionarCarpetaRestaurar(const QString &carpeta) {
    m_restaurar.carpetas->setCurrentIndex(m_restaurar.modelo->index(carpeta));
    leerFicheros(m_restaurar);
    // As with the files, the details are refreshed explicitly because no signal fires when the
    // folder was already current.
    mostrarDetalles();
}

int TFormCopiaSeguridad::ficherosCopia() const {
    return m_copia.ficheros->count();
}

QString TFormCopiaSeguridad::textoDetalle(const QString &nombre) const {
    const auto *c = findChild<QLineEdit *>(nombre);
    return c ? c->text() : QString();
}

void TFormCopiaSeguridad::mostrarDetalles() {
    // The five boxes are cleared first so a folder without a backup never shows the previous
    // folder's details.
    for (const char *n :
         {"TxtEmpresaRestaurar", "TxtFechaCopia", "TxtHoraCopia", "TxtUsuario", "TxtRuta"})
        findChild<QLineEdit *>(QString::fromLatin1(n))->clear();
    const QString carpeta = carpetaSeleccionada(m_restaurar);
    if (carpeta.isEmpty())
        return;
    // The folder is passed to CopiaSeguridad::recuperar before its log is read, the same order
    // hacerCopia and restaurar use.
    CopiaSeguridad::recuperar(carpeta);
    const CopiaSeguridad::Datos d = CopiaSeguridad::leerLog(carpeta);
    // A log with neither a name nor an ID counts as no backup; leerLog returns an empty Datos when
    // the log file does not exist.
    if (d.nombre.isEmpty() && d.id == 0)
        return;
    findChild<QLineEdit *>(QStringLiteral("TxtEmpresaRestaurar"))
        ->setText(QString::number(d.id) + QStringLiteral(" - ") + d.nombre);
    QString destino;
    // If the registry cannot be read, only the route box stays empty; the other details are still
    // shown.
    try {
        destino = CopiaSeguridad::carpetaRestauracion(Programa::carpeta(), d.id);
    } catch (const StoreError &) {
        // Unknown until the registry can be read; restoring says why.
    }
    findChild<QLineEdit *>(QStringLiteral("TxtRuta"))->setText(destino);
    findChild<QLineEdit *>(QStringLiteral("TxtFechaCopia"))
        ->setText(d.fecha.toString(QStringLiteral("dd/MM/yyyy")));
    findChild<QLineEdit *>(QStringLiteral("TxtHoraCopia"))
        ->setText(d.hora.toString(QStringLiteral("HH:mm:ss")));
    findChild<QLineEdit *>(QStringLiteral("TxtUsuario"))->setText(d.usuario);
}

// Nothing of the company may be open while its files are copied; the next table to open
// connects again.
void TFormCopiaSeguridad::cerrarAlmacen() {
    // With no TDatos instance nothing is open; otherwise each shared table is closed before the
    // database connection.
    TDatos *d = TDatos::instancia();
    if (!d)
        return;
    for (Table *t : d->tablasCompartidas())
        t->close();
    d->db->close();
}

// Order: check a company is open, check the target is allowed, resolve it, ask, write the log,
// close the store, copy. The file list is cleared first and refreshed after, whether the copy
// worked or not.
void TFormCopiaSeguridad::hacerCopia() {
    const AjustesEmpresa a = ajustes();
    m_copia.ficheros->clear();
    const QString carpeta = carpetaSeleccionada(m_copia);
    // A company whose folder no longer exists is treated as no company open.
    if (a.ruta.isEmpty() || !QDir(a.ruta).exists()) {
        msError(QStringLiteral("No hay ninguna empresa abierta de la que hacer copia de "
                               "seguridad."));
        return;
    }
    // destinoPermitido judges the picked folder against the company folder and the program folder;
    // the refusal message quotes the folder as picked, not resolved.
    if (carpeta.isEmpty() ||
        !CopiaSeguridad::destinoPermitido(carpeta, a.ruta, Programa::carpeta())) {
        msOK(QStringLiteral("No se puede realizar la copia de seguridad en la ruta "
                            "especificada: \r\r") +
             carpeta +
             QStringLiteral("\r\r\r\rSeleccione otra carpeta donde hacer la copia de "
                            "seguridad."));
        return;
    }
    // The folder that was judged, whatever its links lead to later.
    const QString destino = CopiaSeguridad::resuelta(carpeta);
    // The resolved folder's existing log is read here so the question can warn when it holds
    // another company's backup.
    CopiaSeguridad::recuperar(destino);
    if (!ServicioMensajes::actual().mostrar(
            TipoMensaje::Informacion, QStringLiteral("Información"),
            preguntaCopia(a, carpeta, CopiaSeguridad::leerLog(destino)), Botones::AceptarCancelar))
        return;
    // The progress window appears only when the setting is 1; Progreso::cerrar below is called
    // either way.
    const bool progreso = a.progreso == 1;
    if (progreso)
        Progreso::mostrar(QStringLiteral("Realizando copia de seguridad, espere por favor..."));
    // The log is written before anything is copied; if writing fails, copiarFicheros is skipped by
    // the && below and ok is false, though the store is still closed.
    const bool conLog = CopiaSeguridad::escribirLog(
        {a.codigo, a.nombre, a.ruta, a.usuario}, Programa::carpeta(), QDateTime::currentDateTime());
    // Closing the store right before copying keeps the database file out of use while it is read.
    cerrarAlmacen();
    const bool ok =
        conLog && CopiaSeguridad::copiarFicheros(a.ruta, destino, [progreso](const QString &f) {
            if (progreso)
                Progreso::texto(QStringLiteral("Copiando fichero ") + f);
        });
    leerFicheros(m_copia);
    Progreso::cerrar();
    if (!ok) {
        msError(QStringLiteral(
            "No se ha podido realizar la copia correctamente. Inténtelo en otro momento."));
        return;
    }
    msInfo(a.bloquear == 1
               ? QStringLiteral("La copia de seguridad se ha realizado con éxito, la aplicación "
                                "ha sido BLOQUEADA.")
               : QStringLiteral("La copia de seguridad se ha realizado con éxito."));
}

// Adds a warning when the folder already has a backup of another company: with an ID key, a
// different ID counts (log ID 4 against code 7 warns "4 - name"); names are always compared after
// trimming, so a log without ID and the same name raises no warning.
QString TFormCopiaSeguridad::preguntaCopia(const AjustesEmpresa &a, const QString &carpeta,
                                           const CopiaSeguridad::Datos &previa) {
    QString texto =
        QStringLiteral("Se va a realizar una copia de seguridad de la empresa: \r\r") + a.nombre +
        QStringLiteral(" [Ruta: ") + a.ruta + QStringLiteral("]\r\rEn la ruta:\r\r") + carpeta +
        QStringLiteral("\r\r\rATENCIÓN: en la carpeta ") + carpeta +
        QStringLiteral(" se reemplazarán los ficheros de la copia (datos.db y CopiaSeguridad.log) "
                       "que ya existan; el resto de su contenido se conserva.");
    const bool otra = previa.encontrada() && ((previa.conId && previa.id != a.codigo) ||
                                              previa.nombre.trimmed() != a.nombre.trimmed());
    if (otra)
        texto += QStringLiteral("\rLa carpeta ya contiene una copia de seguridad de la empresa "
                                "\"%1 - %2\", que será reemplazada.")
                     .arg(previa.id)
                     .arg(previa.nombre);
    return texto;
}

void TFormCopiaSeguridad::restaurar() {
    // The store is closed before anything is checked, so even a cancelled restore leaves the
    // tables to reconnect when next used.
    cerrarAlmacen();
    const QString origen = carpetaSeleccionada(m_restaurar);
    if (!origen.isEmpty())
        CopiaSeguridad::recuperar(origen);
    const CopiaSeguridad::Datos d = CopiaSeguridad::leerLog(origen);
    // Turns down both an empty selection and a folder whose log holds no backup.
    if (origen.isEmpty() || !d.encontrada()) {
        msInfo(QStringLiteral("No se ha encontrado ninguna copia de seguridad en la ruta "
                              "especificada. Seleccione otra ruta."));
        return;
    }
    // The registry decides where the company lives; the folder the log names is only what it
    // was when the backup was made.
    const AjustesEmpresa a = ajustes();
    QString destino;
    QString motivo;
    // Either call may throw StoreError; its message is shown and nothing on disk has been touched
    // yet. A non-empty motivo then stops the restore with that reason.
    try {
        destino = CopiaSeguridad::carpetaRestauracion(Programa::carpeta(), d.id);
        motivo = CopiaSeguridad::motivoRestauracionRechazada(
            destino, origen, d.id, Programa::carpeta(), {a.codigo, a.nombre, a.ruta, a.usuario});
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    if (!motivo.isEmpty()) {
        msAtencion(QStringLiteral("No se puede restaurar la copia de seguridad en la ruta ") +
                   destino + QStringLiteral(": ") + motivo +
                   QStringLiteral("\r\rRevise la carpeta de la empresa %1 en el registro de "
                                  "empresas.")
                       .arg(d.id));
        return;
    }
    if (!ServicioMensajes::actual().mostrar(
            TipoMensaje::Informacion, QStringLiteral("Información"),
            QStringLiteral("Se va a restaurar una copia de seguridad de la empresa: \r\r") +
                d.nombre + QStringLiteral("\r\rEn la ruta:\r\r") + destino +
                QStringLiteral("\r\rFecha realización: ") +
                d.fecha.toString(QStringLiteral("dd/MM/yyyy")) +
                QStringLiteral("\r  Hora realización: ") +
                d.hora.toString(QStringLiteral("HH:mm:ss")) +
                QStringLiteral("\r\r\rATENCIÓN: recuerde que serán eliminados los datos actuales "
                               "de esta empresa y reemplazados por la copia de seguridad."),
            Botones::AceptarCancelar))
        return;
    bool creada = false;
    // An existing destination needs a second confirmation because its data will be deleted; a
    // missing one is created by crearDestino, and creada records that so each failure path below
    // removes it again.
    if (QDir(destino).exists()) {
        if (!msOK(QStringLiteral("ATENCIÓN: se van a eliminar los datos de la carpeta:\r\r") +
                  destino + QStringLiteral("\r\r\r Continúe sólo si está seguro.")))
            return;
    } else if (!CopiaSeguridad::crearDestino(Programa::carpeta(), origen, destino)) {
        msError(QStringLiteral(
            "No se ha podido restaurar la copia correctamente. Inténtelo en otro momento."));
        return;
    } else {
        creada = true;
    }
    // No other program may have the company open while its files are replaced.
    std::shared_ptr<QLockFile> bloqueo;
    try {
        // The lock lives as long as bloqueo holds it; every exit below resets bloqueo before a
        // created folder is removed.
        bloqueo = Connection::holdFolder(destino);
    } catch (const StoreError &e) {
        if (creada)
            CopiaSeguridad::quitarDestino(Programa::carpeta(), destino);
        msError(e.message());
        return;
    }
    // The invoice register is never cut back without the user knowing how much goes.
    int perdidos = 0;
    try {
        // registrosPerdidos compares the backup's invoice register with the destination's; a
        // positive count needs explicit consent, and an error stops the restore.
        perdidos = CopiaSeguridad::registrosPerdidos(origen, destino);
    } catch (const StoreError &e) {
        bloqueo.reset();
        if (creada)
            CopiaSeguridad::quitarDestino(Programa::carpeta(), destino);
        msError(e.message());
        return;
    }
    if (perdidos > 0 &&
        !msOK(QStringLiteral("ATENCIÓN: el registro de facturación de la copia de seguridad es "
                             "más antiguo que el de la empresa.\r\rSi continúa se perderán %1 "
                             "registros de facturación (facturas emitidas o anuladas después de "
                             "hacer la copia), que ya no se podrán recuperar.\r\r\r Continúe "
                             "sólo si está seguro.")
                  .arg(perdidos))) {
        bloqueo.reset();
        if (creada)
            CopiaSeguridad::quitarDestino(Programa::carpeta(), destino);
        return;
    }
    const bool progreso = a.progreso == 1;
    if (progreso)
        Progreso::mostrar(QStringLiteral("Restaurando copia de seguridad, espere por favor..."));
    // ok starts true: when CopiaSeguridad::restaurar throws StoreError the files count as restored
    // and only the message is kept, shown after the lists refresh; a false return means the copy
    // failed and a created folder is removed.
    bool ok = true;
    QString errorRegistro; // the files are restored, the company could not be registered
    try {
        ok = CopiaSeguridad::restaurar(
            Programa::carpeta(), origen, destino, [progreso](const QString &f) {
                if (progreso)
                    Progreso::texto(QStringLiteral("Copiando fichero ") + f);
            });
    } catch (const StoreError &e) {
        errorRegistro = e.message();
    }
    Progreso::cerrar();
    // The lock is released after the progress window closes and before the folder is removed or
    // reselected.
    bloqueo.reset();
    if (!ok) {
        if (creada)
            CopiaSeguridad::quitarDestino(Programa::carpeta(), destino);
        msError(QStringLiteral(
            "No se ha podido restaurar la copia correctamente. Inténtelo en otro momento."));
        return;
    }
    // Selecting the destination shows its files and the restored log's details on the restore tab.
    seleccionarCarpetaRestaurar(destino);
    if (!errorRegistro.isEmpty())
        msError(errorRegistro);
}

void TFormCopiaSeguridad::nuevaCarpeta() {
    const QDate hoy = QDate::currentDate();
    // The default name appends day, month and year as plain numbers, so a single-digit day or
    // month is not zero-padded.
    const std::optional<QString> nombre = pedirTexto(
        QStringLiteral("Nueva carpeta..."), QStringLiteral("Introduzca el nombre de la carpeta."),
        QStringLiteral("vaRAZARU_%1_%2_%3").arg(hoy.day()).arg(hoy.month()).arg(hoy.year()));
    // Cancelling or entering only spaces does nothing.
    if (!nombre || nombre->trimmed().isEmpty())
        return;
    const QString base = carpetaSeleccionada(m_copia);
    // An absolute name is used as given; a relative one goes under the selected folder, and with
    // none selected QDir of an empty path means the current directory. mkpath also creates missing
    // parent folders.
    const QString ruta = QDir::isAbsolutePath(*nombre) ? *nombre : QDir(base).filePath(*nombre);
    if (!QDir().mkpath(ruta)) {
        msError(QStringLiteral("No se ha podido añadir la nueva carpeta."));
        return;
    }
    seleccionarCarpetaCopia(ruta);
}

void TFormCopiaSeguridad::eliminarCarpeta() {
    const QString carpeta = carpetaSeleccionada(m_copia);
    // Nothing is done without a selection or on a drive root.
    if (carpeta.isEmpty() || QDir(carpeta).isRoot())
        return;
    const QString arriba = QFileInfo(carpeta).absolutePath();
    // The tree moves to the parent before removal, so it no longer points at the folder being
    // deleted; rmdir only removes empty folders, hence the reminder, and the file list is
    // refreshed either way.
    seleccionarCarpetaCopia(arriba);
    if (!QDir().rmdir(carpeta))
        msError(QStringLiteral("No se ha podido eliminar la carpeta. Recuerde que debe estar "
                               "vacía para poder eliminarla."));
    leerFicheros(m_copia);
}
