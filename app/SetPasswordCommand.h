#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// "za-zavevoz set-password --database ALIAS --user NAME [--table TABLE]": writes a password
// hash (libsodium's crypto_pwhash_str) into the users' table of the database that the alias
// names (Aliases.ini in the system folder), so that a database moves off scrambled or plain
// passwords one user at a time. The password is read from the terminal without echo (twice), or
// as one line from standard input. Returns the exit status: 0 done, 1 the database refused or
// has no such user, 2 a bad command line or no password.
int runSetPasswordCommand(const QStringList &arguments);

// The usage lines of the command, for --help.
QString setPasswordUsage();

} // namespace kv
