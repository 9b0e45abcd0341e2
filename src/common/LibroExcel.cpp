/*
 * Writes an .xlsx file with libxlsxwriter into a dot-prefixed temporary file beside the target,
 * which cerrar closes and moves onto the target name. Each cell call's status goes through
 * comprobar, which turns an error into a StoreError naming the target. noSeEscribe builds that
 * message and puts the cause on a second line. Cells are written between construction and cerrar.
 */
#include "common/LibroExcel.h"

#include "store/StoreError.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <xlsxwriter.h>

namespace {

QString nativo(const QString &fichero) {
    return QDir::toNativeSeparators(fichero);
}

StoreError noSeEscribe(const QString &fichero, const QString &causa) {
    return StoreError(StoreError::Database,
                      QStringLiteral("No se puede escribir el fichero %1.").arg(nativo(fichero)) +
                          (causa.isEmpty() ? QString() : QStringLiteral("\r") + causa));
}

} // namespace

LibroExcel::LibroExcel(const QString &fichero) : m_fichero(fichero) {
    const QFileInfo destino(fichero);
    if (!destino.dir().exists())
        throw noSeEscribe(fichero, QStringLiteral("La carpeta no existe."));
    // Written beside the target and moved over it once complete: a failed export leaves any
    // earlier file of that name as it was.
    m_temporal =
        destino.dir().filePath(QStringLiteral(".") + destino.fileName() + QStringLiteral(".tmp"));
    m_libro = workbook_new(QFile::encodeName(m_temporal).constData());
    if (!m_libro)
        throw noSeEscribe(fichero, QString());
    m_hoja = workbook_add_worksheet(m_libro, nullptr);
    // A throwing constructor runs no destructor, so the workbook and its temporary file are
    // dropped here.
    if (!m_hoja) {
        workbook_close(m_libro);
        m_libro = nullptr;
        QFile::remove(m_temporal);
        throw noSeEscribe(fichero, QString());
    }
}

// m_libro is still set here only when cerrar was never reached.
LibroExcel::~LibroExcel() {
    if (m_libro) {
        // Abandoned: the half-written file goes.
        workbook_close(m_libro);
        QFile::remove(m_temporal);
    }
}

void LibroExcel::comprobar(int error) const {
    if (error != LXW_NO_ERROR)
        throw noSeEscribe(m_fichero,
                          QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error))));
}

void LibroExcel::texto(int fila, int columna, const QString &valor) {
    comprobar(worksheet_write_string(m_hoja, fila, columna, valor.toUtf8().constData(), nullptr));
}

void LibroExcel::numero(int fila, int columna, double valor) {
    comprobar(worksheet_write_number(m_hoja, fila, columna, valor, nullptr));
}

void LibroExcel::fecha(int fila, int columna, const QDate &valor) {
    // One date format is made per workbook, on the first date written, and shared by later date
    // cells. The time part is midnight.
    if (!m_formatoFecha) {
        m_formatoFecha = workbook_add_format(m_libro);
        format_set_num_format(m_formatoFecha, "dd/mm/yyyy");
    }
    lxw_datetime d{valor.year(), valor.month(), valor.day(), 0, 0, 0.0};
    comprobar(worksheet_write_datetime(m_hoja, fila, columna, &d, m_formatoFecha));
}

void LibroExcel::formula(int fila, int columna, const QString &formula, double valor) {
    comprobar(worksheet_write_formula_num(m_hoja, fila, columna, formula.toUtf8().constData(),
                                          nullptr, valor));
}

void LibroExcel::anchoColumna(int columna, double ancho) {
    comprobar(worksheet_set_column(m_hoja, columna, columna, ancho, nullptr));
}

void LibroExcel::cerrar() {
    // m_libro is cleared before closing, so the destructor does not close it again even when this
    // throws.
    lxw_workbook *libro = m_libro;
    m_libro = nullptr;
    const lxw_error error = workbook_close(libro);
    if (error != LXW_NO_ERROR) {
        QFile::remove(m_temporal);
        throw noSeEscribe(m_fichero, QString::fromUtf8(lxw_strerror(error)));
    }
    // The existing target is removed first, since QFile::rename does not overwrite a file.
    if (QFileInfo::exists(m_fichero) && !QFile::remove(m_fichero)) {
        QFile::remove(m_temporal);
        throw noSeEscribe(m_fichero, QStringLiteral("El fichero existente no se puede sustituir."));
    }
    if (!QFile::rename(m_temporal, m_fichero)) {
        QFile::remove(m_temporal);
        throw noSeEscribe(m_fichero, QString());
    }
}

QString LibroExcel::letraColumna(int columna) {
    QString letras;
    // Letters count from A=1 with no zero digit: column 27 starts c at 28, giving 'B', then c=1
    // gives 'A', so "AB".
    for (int c = columna + 1; c > 0; c = (c - 1) / 26)
        letras.prepend(QChar(u'A' + (c - 1) % 26));
    return letras;
}

void LibroExcel::crearPlantilla(const QString &fichero, const QStringList &cabeceras) {
    // If a header cannot be written, the exception leaves through the destructor, which removes
    // the temporary file.
    LibroExcel libro(fichero);
    for (int c = 0; c < cabeceras.size(); ++c)
        libro.texto(0, c, cabeceras.at(c));
    libro.cerrar();
}
