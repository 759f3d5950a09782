#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace kv {

// Writes a file whole or not at all. `write` fills a new file beside the old one (returning
// False when the writer itself gave up); the new file is checked after its last write, synced
// and only then renamed over the old one. A symbolic link at the path is replaced, never written
// through. A file that existed keeps its permissions; a new one gets 0666 less the umask.
// Throws EInOutError ("Cannot create file") and leaves the old file as it was on any failure.
void WriteFileAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &write);
void WriteFileAtomically(const QString &fileName, const QByteArray &bytes);

} // namespace kv
