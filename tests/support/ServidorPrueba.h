#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A private database server for the tests: made with initdb in a temporary folder, listening
// only on a Unix socket in that folder (no TCP port), stopped and removed with the object.
// When the tests run as root the server runs as "nobody", since the server refuses root.
class ServidorPrueba {
public:
    ServidorPrueba();
    ~ServidorPrueba();
    ServidorPrueba(const ServidorPrueba &) = delete;
    ServidorPrueba &operator=(const ServidorPrueba &) = delete;

    // Starts the server; false with the reason in error() when the binaries are missing or it
    // did not start.
    bool arrancar();
    bool enMarcha() const { return m_enMarcha; }
    QString error() const { return m_error; }

    // The folder of the socket (the "host" of a connection), and the server's user.
    QString socket() const;
    QString usuario() const { return QStringLiteral("velmora"); }
    int puerto() const { return 5432; }
    // Creates an empty database in UTF-8 with C.UTF-8 order and character type.
    bool crearBase(const QString &nombre);

    // The server shared by the tests of one program, started at the first call; null (with the
    // reason in `porque`) when it cannot run.
    static ServidorPrueba *compartido(QString *porque = nullptr);
    // Whether the server's programs are installed at all.
    static bool instalado();

private:
    bool ejecutar(const QString &programa, const QStringList &argumentos, bool comoServidor);
    QString m_bin;
    QTemporaryDir m_dir;
    bool m_enMarcha = false;
    QString m_error;
};
