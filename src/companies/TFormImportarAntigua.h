#pragma once

#include "companies/ImportacionParadox.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

// "Importar empresa antigua", first step: what was found in the old folder (each table with
// its rows, the fields that have no place here, the tables that cannot be read or are missing)
// and the code and name of the new company, whose folder follows from its code.
class TFormImportarAntigua : public QDialog {
    Q_OBJECT
public:
    // `comprobar` tells why a company cannot be made so (empty when it can); the dialog stays
    // open while it refuses.
    TFormImportarAntigua(const QString &carpetaAntigua,
                         const ImportacionParadox::Exploracion &exploracion,
                         const ImportacionParadox::Alta &propuesta, const QString &carpetaPrograma,
                         std::function<QString(const ImportacionParadox::Alta &)> comprobar,
                         QWidget *parent = nullptr);

    ImportacionParadox::Alta alta() const;
    void accept() override;

private:
    void actualizarCarpeta();

    QString m_carpetaPrograma;
    std::function<QString(const ImportacionParadox::Alta &)> m_comprobar;
    QTableWidget *m_tablas;
    QLineEdit *m_codigo;
    QLineEdit *m_nombre;
    QLabel *m_carpeta;
};

// "Importar empresa antigua", last step: the summary of what came in and what was left out,
// and the full report (every row left out with its reason) saved as a text file on request.
class TFormInformeImportacion : public QDialog {
    Q_OBJECT
public:
    TFormInformeImportacion(const QString &resumen, const QString &informe,
                            const QString &propuesto, QWidget *parent = nullptr);

    // The file the report goes to, asked of the user (tests answer it themselves); empty when
    // cancelled.
    std::function<QString(QWidget *parent, const QString &propuesto)> elegirFichero;

    void guardar();

private:
    QString m_informe;
    QString m_propuesto;
};
