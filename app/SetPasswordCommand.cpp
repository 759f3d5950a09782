/*
 * Sets one user's password from the command line. The arguments are parsed into a PasswordRequest
 * first, and --help is answered before that. The password is then read from the terminal or from
 * standard input, and finally a single UPDATE writes HashPassword's result into the Senha column
 * of that user's row. Exit status 2 means a bad command line or no password, and 1 means a
 * database failure or no matching row.
 */
#include "SetPasswordCommand.h"

#include "HostOptions.h"

#include "data/KvUser.h"
#include "platform/core/Exceptions.h"
#include "platform/core/TextCodec.h"
#include "platform/db/Bde.h"
#include "platform/db/SqlText.h"
#include "shared/KvDir.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace kv {

namespace {

// Filled by parseRequest. The table keeps Usuarios unless --table replaces it.
struct PasswordRequest {
    QString alias;
    QString user;
    QString table = QStringLiteral("Usuarios");
};

void printError(const QString &message)
{
    // Control characters are escaped before the message is converted to the local encoding.
    std::fprintf(stderr, "za-zavevoz set-password: %s\n", escapeControlCharacters(message).toLocal8Bit().constData());
}

PasswordRequest parseRequest(const QStringList &arguments)
{
    PasswordRequest r;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &option = arguments[i];
        // Each option names the field its value fills. A repeated option keeps its last value, so
        // "--user a --user b" gives user "b".
        QString *target = option == QLatin1String("--database") ? &r.alias
                          : option == QLatin1String("--user")   ? &r.user
                          : option == QLatin1String("--table")  ? &r.table
                                                                : nullptr;
        if (!target)
            throw HostOptionError(QStringLiteral("unknown option '%1'").arg(option));
        // An option as the last argument has no value. Otherwise the next argument is taken as is,
        // even one starting with "--", and i skips past it.
        if (i + 1 >= arguments.size())
            throw HostOptionError(QStringLiteral("%1 needs a value").arg(option));
        *target = arguments[++i];
    }
    if (r.alias.isEmpty() || r.user.isEmpty())
        throw HostOptionError(QStringLiteral("--database and --user are required"));
    // The table name goes into the statement text through arg() rather than as a bound value, so
    // only a plain identifier passes.
    if (!IsPlainIdentifier(r.table))
        throw HostOptionError(QStringLiteral("bad table name '%1'").arg(r.table));
    return r;
}

// One line of standard input without its line end; nothing at the end of the input.
std::optional<std::string> readLine()
{
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    // Only end of input with nothing read gives nullopt. A bare newline gives an empty string,
    // which readPassword reports as no password.
    if (c == EOF && line.empty())
        return std::nullopt;
    // A trailing carriage return is dropped, so input with CRLF line ends gives the same password
    // as input with LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Asks on the terminal with echo off.
std::optional<std::string> askHidden(const char *prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved{};
    // When standard input is no terminal, tcgetattr fails and echo is left alone; the prompt is
    // still printed.
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH throws away input typed before the prompt, so it cannot become the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::optional<std::string> line = readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // Restores the saved settings, then prints the newline that the unechoed Enter did not
        // show.
        std::fputs("\n", stderr);
    }
    return line;
}

// The new password, or why there is none.
QString readPassword(const QString &user, QString &problem)
{
    std::optional<std::string> first;
    // Only a terminal gets the second prompt. Piped input is one unconfirmed line.
    if (isatty(STDIN_FILENO)) {
        first = askHidden(QStringLiteral("New password for %1: ").arg(user).toLocal8Bit().constData());
        const std::optional<std::string> again = askHidden("Again: ");
        // End of input at the first prompt skips this comparison, and the empty check below
        // reports it. End of input only at the second prompt counts as a difference.
        if (first && again != first) {
            problem = QStringLiteral("the passwords differ");
            return {};
        }
    } else {
        first = readLine();
    }
    if (!first || first->empty()) {
        problem = QStringLiteral("no password given");
        return {};
    }
    return QString::fromLocal8Bit(first->c_str());
}

} // namespace

int runSetPasswordCommand(const QStringList &arguments)
{
    // Help wins wherever the flag appears, even as another option's value.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(setPasswordUsage().toUtf8().constData(), stdout);
        return 0;
    }
    PasswordRequest r;
    try {
        r = parseRequest(arguments);
    } catch (const HostOptionError &e) {
        printError(e.message());
        return 2;
    }
    // Qt loads its SQL drivers only under an application object.
    std::optional<QCoreApplication> application;
    int argc = 1;
    char programName[] = "za-zavevoz";
    char *argv[] = {programName, nullptr};
    // An application object is created only when none exists yet. The optional destroys it on
    // return.
    if (!QCoreApplication::instance())
        application.emplace(argc, argv);
    QString problem;
    const QString password = readPassword(r.user, problem);
    if (password.isEmpty()) {
        printError(problem);
        return 2;
    }
    try {
        TDatabase database;
        // The alias is looked up in the system folder.
        database.setAliasDir(TKvDir().SystemDir());
        database.setAliasName(r.alias);
        TDbConnection *connection = database.Connection();
        // The hash and the user name are bound values; only the table name is part of the text.
        QSqlQuery query = ExecuteStatement(
            *connection, QStringLiteral("update %1 set Senha = ? where UserName = ?").arg(r.table),
            {HashPassword(password), r.user});
        // No updated row means no user of that name, which gives status 1.
        if (query.numRowsAffected() < 1) {
            printError(QStringLiteral("no user '%1' in %2").arg(r.user, r.table));
            return 1;
        }
    } catch (const Exception &e) {
        printError(e.message());
        return 1;
    }
    std::fprintf(stderr, "za-zavevoz set-password: password of %s set\n", r.user.toLocal8Bit().constData());
    return 0;
}

QString setPasswordUsage()
{
    return QStringLiteral(
        "  za-zavevoz set-password --database ALIAS --user NAME [--table TABLE]\n"
        "      Stores a password hash for user NAME (column UserName) in the column Senha of TABLE\n"
        "      (Usuarios) of the database the alias names in Aliases.ini of the system folder. The\n"
        "      password is asked twice on the terminal without echo, or read as one line from\n"
        "      standard input. Users not yet moved keep their scrambled or plain passwords.\n");
}

} // namespace kv
