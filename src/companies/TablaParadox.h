#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdio>

struct px_doc;

// One field of a Paradox table, as its header declares it.
struct CampoParadox {
    QString nombre;
    int tipo = 0;      // the file's field type code (alpha 0x01, date 0x02, ...)
    int longitud = 0;  // bytes in the record
    int decimales = 0; // BCD: digits after the decimal point
};

// Reads a Paradox table (".DB") of the former program, its memo and blob fields from the ".MB"
// file beside it. Values come converted: text (from the table's code page) as QString, dates as
// QDate, times as QTime, timestamps as QDateTime, logical as bool, integers as qint64, numbers,
// money and BCD as double, binary fields as QByteArray; an empty field is a null QVariant.
class TablaParadox {
public:
    explicit TablaParadox(const QString &ruta);
    ~TablaParadox();
    TablaParadox(const TablaParadox &) = delete;
    TablaParadox &operator=(const TablaParadox &) = delete;

    // False, with the reason in error(), when the file is not a Paradox table that can be read.
    bool abrir();
    QString error() const { return m_error; }
    QString ruta() const { return m_ruta; }

    const QList<CampoParadox> &campos() const { return m_campos; }
    int numeroRegistros() const;
    int codigoPagina() const;

    // The record `n`, from 0, one value per field. False, with error(), when it cannot be read
    // or a value cannot be converted; the values read so far are then not to be used.
    bool leer(int n, QVariantList &valores);

    // The type codes this reader converts.
    static bool tipoConocido(int tipo);

private:
    QVariant memo(const char *dato, int longitud, bool texto);
    QString texto(const QByteArray &bytes);

    QString m_ruta;
    QString m_error;
    px_doc *m_doc = nullptr;
    QList<CampoParadox> m_campos;
    QByteArray m_registro;
    QFile m_fichero;                // the table, mapped into memory
    std::FILE *m_memoria = nullptr; // the library reads the mapped bytes through it
    QFile m_blobs;                  // the ".MB" file, when there is one
    QByteArray m_codificacion;
    void *m_conversor = nullptr; // iconv from the code page, opened at the first use
};
