#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

// The readers of files take a path: each input is written to the same file of a folder kept
// for the whole run, in memory where the system offers it (each write of the configuration file
// is synced to disk).
inline QString ficheroConEntrada(const char *nombre, const uint8_t *datos, size_t largo) {
    static QTemporaryDir carpeta =
        QDir(QStringLiteral("/dev/shm")).exists()
            ? QTemporaryDir(QStringLiteral("/dev/shm/velmora-fuzz-XXXXXX"))
            : QTemporaryDir();
    if (!carpeta.isValid()) {
        std::fprintf(stderr, "No se puede crear la carpeta temporal\n");
        std::abort();
    }
    const QString ruta = carpeta.filePath(QString::fromLatin1(nombre));
    std::FILE *f = std::fopen(ruta.toLocal8Bit().constData(), "wb");
    if (!f || std::fwrite(datos, 1, largo, f) != largo || std::fclose(f) != 0) {
        std::fprintf(stderr, "No se puede escribir %s\n", ruta.toLocal8Bit().constData());
        std::abort();
    }
    return ruta;
}
