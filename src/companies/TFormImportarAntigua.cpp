#include "companies/TFormImportarAntigua.h"

#include "common/Mensajes.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using ImportacionParadox::Alta;

TFormImportarAntigua::TFormImportarAntigua(const QString &carpetaAntigua,
                                           const ImportacionParadox::Exploracion &exploracion,
                                           const Alta &propuesta, const QString &carpetaPrograma,
                                           std::function<QString(const Alta &)> comprobar,
                                           QWidget *parent)
    : QDialog(parent), m_carpetaPrograma(carpetaPrograma), m_comprobar(std::move(comprobar)) {
    setObjectName(QStringLiteral("FormImportarAntigua"));
    setWindowTitle(QStringLiteral("Importar empresa antigua"));
    auto *capa = new QVBoxLayout(this);
    auto *origen = new QLabel(QStringLiteral("Tablas encontradas en la carpeta %1:")
                                  .arg(QDir::toNativeSeparators(carpetaAntigua)),
                              this);
    origen->setWordWrap(true);
    capa->addWidget(origen);

    m_tablas = new QTableWidget(int(exploracion.tablas.size()), 4, this);
    m_tablas->setObjectName(QStringLiteral("RejillaTablas"));
    m_tablas->setHorizontalHeaderLabels({QStringLiteral("Tabla"), QStringLiteral("Fichero"),
                                         QStringLiteral("Registros"),
                                         QStringLiteral("Observaciones")});
    m_tablas->verticalHeader()->hide();
    m_tablas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tablas->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < exploracion.tablas.size(); ++i) {
        const ImportacionParadox::TablaEncontrada &t = exploracion.tablas[i];
        QString nota;
        if (!t.error.isEmpty())
            nota = QStringLiteral("No se puede leer: ") + t.error;
        else if (!t.camposSinSitio.isEmpty())
            nota = QStringLiteral("Campos sin destino: ") +
                   t.camposSinSitio.join(QStringLiteral(", "));
        auto *registros =
            new QTableWidgetItem(t.error.isEmpty() ? QString::number(t.registros) : QString());
        registros->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_tablas->setItem(i, 0, new QTableWidgetItem(t.tabla));
        m_tablas->setItem(i, 1, new QTableWidgetItem(QFileInfo(t.fichero).fileName()));
        m_tablas->setItem(i, 2, registros);
        auto *observacion = new QTableWidgetItem(nota);
        observacion->setToolTip(nota);
        m_tablas->setItem(i, 3, observacion);
    }
    m_tablas->resizeColumnsToContents();
    m_tablas->horizontalHeader()->setStretchLastSection(true);
    capa->addWidget(m_tablas, 1);
    if (!exploracion.ausentes.isEmpty()) {
        auto *ausentes = new QLabel(QStringLiteral("Tablas que no están en la carpeta: ") +
                                        exploracion.ausentes.join(QStringLiteral(", ")),
                                    this);
        ausentes->setObjectName(QStringLiteral("LAusentes"));
        ausentes->setWordWrap(true);
        capa->addWidget(ausentes);
    }

    auto *datos = new QFormLayout;
    m_codigo = new QLineEdit(QString::number(propuesta.codigo), this);
    m_codigo->setObjectName(QStringLiteral("TxtId"));
    m_codigo->setValidator(new QIntValidator(1, 99999999, m_codigo));
    m_codigo->setMaximumWidth(110);
    m_nombre = new QLineEdit(propuesta.nombre, this);
    m_nombre->setObjectName(QStringLiteral("TxtNombreEmpresa"));
    m_nombre->setMaxLength(50);
    m_carpeta = new QLabel(this);
    m_carpeta->setObjectName(QStringLiteral("LCarpeta"));
    datos->addRow(QStringLiteral("&Código de la nueva empresa"), m_codigo);
    datos->addRow(QStringLiteral("&Nombre"), m_nombre);
    datos->addRow(QStringLiteral("Carpeta"), m_carpeta);
    capa->addLayout(datos);
    connect(m_codigo, &QLineEdit::textChanged, this, &TFormImportarAntigua::actualizarCarpeta);
    actualizarCarpeta();

    auto *botones = new QDialogButtonBox(this);
    QPushButton *importar =
        botones->addButton(QStringLiteral("&Importar"), QDialogButtonBox::AcceptRole);
    importar->setObjectName(QStringLiteral("BImportar"));
    importar->setDefault(true);
    QPushButton *cancelar =
        botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("BCancelar"));
    connect(botones, &QDialogButtonBox::accepted, this, &TFormImportarAntigua::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    capa->addWidget(botones);
    resize(760, 520);
    m_nombre->setFocus();
    m_nombre->selectAll();
}

Alta TFormImportarAntigua::alta() const {
    const int codigo = m_codigo->text().trimmed().toInt();
    return {codigo, m_nombre->text().trimmed(),
            codigo > 0 ? Empresas::carpetaNueva(m_carpetaPrograma, codigo) : QString()};
}

void TFormImportarAntigua::actualizarCarpeta() {
    const Alta a = alta();
    m_carpeta->setText(a.carpeta.isEmpty() ? QString() : QDir::toNativeSeparators(a.carpeta));
}

void TFormImportarAntigua::accept() {
    const QString motivo = m_comprobar ? m_comprobar(alta()) : QString();
    if (!motivo.isEmpty()) {
        msError(motivo);
        (alta().nombre.isEmpty() ? m_nombre : m_codigo)->setFocus();
        return;
    }
    QDialog::accept();
}

TFormInformeImportacion::TFormInformeImportacion(const QString &resumen, const QString &informe,
                                                 const QString &propuesto, QWidget *parent)
    : QDialog(parent), m_informe(informe), m_propuesto(propuesto) {
    setObjectName(QStringLiteral("FormInformeImportacion"));
    setWindowTitle(QStringLiteral("Importación de empresa antigua"));
    auto *capa = new QVBoxLayout(this);
    auto *texto = new QPlainTextEdit(resumen, this);
    texto->setObjectName(QStringLiteral("TxtResumen"));
    texto->setReadOnly(true);
    texto->setLineWrapMode(QPlainTextEdit::NoWrap);
    capa->addWidget(texto, 1);
    auto *botones = new QDialogButtonBox(this);
    QPushButton *guardar =
        botones->addButton(QStringLiteral("&Guardar informe..."), QDialogButtonBox::ActionRole);
    guardar->setObjectName(QStringLiteral("BGuardarInforme"));
    guardar->setToolTip(QStringLiteral("Guarda el informe completo, con cada registro no "
                                       "importado y su motivo, en un fichero de texto"));
    QPushButton *cerrar =
        botones->addButton(QStringLiteral("&Cerrar"), QDialogButtonBox::AcceptRole);
    cerrar->setObjectName(QStringLiteral("BCerrar"));
    cerrar->setDefault(true);
    connect(guardar, &QPushButton::clicked, this, &TFormInformeImportacion::guardar);
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    capa->addWidget(botones);
    resize(760, 480);
    elegirFichero = [](QWidget *padre, const QString &propuesto) {
        return QFileDialog::getSaveFileName(padre,
                                            QStringLiteral("Guardar informe de la importación"),
                                            propuesto, QStringLiteral("Texto (*.txt)"));
    };
}

void TFormInformeImportacion::guardar() {
    const QString fichero = elegirFichero ? elegirFichero(this, m_propuesto) : QString();
    if (fichero.isEmpty())
        return;
    QFile f(fichero);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
        f.write(m_informe.toUtf8()) < 0 || !f.flush()) {
        msError(QStringLiteral("No se ha podido guardar el informe en %1.")
                    .arg(QDir::toNativeSeparators(fichero)));
        return;
    }
    msInfo(QStringLiteral("El informe de la importación se ha guardado en %1.")
               .arg(QDir::toNativeSeparators(fichero)));
}
