#pragma once

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QString>

// Writes an Access file with the rows of `json` (see jet4.py) to `ruta`; false when the writer
// failed.
inline bool escribirJet4(const QString &ruta, const QByteArray &json) {
    QFile s(ruta + QStringLiteral(".json"));
    if (!s.open(QIODevice::WriteOnly))
        return false;
    s.write(json);
    s.close();
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(JET4_WRITER), ruta, s.fileName()});
    const bool bien =
        p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!bien)
        qWarning() << p.readAllStandardError();
    s.remove();
    return bien;
}
