/*
 * Provides a shared fixture for data-dictionary tests on each database engine. It creates the
 * Campos dictionary, a groups table with four rows for branch 3, an empty merchandise table, a
 * one-row conf table and a one-row users table. It then wires a data-center hub to them through
 * read-only queries and data sources. Tests add dictionary rows with describe, drive the modal
 * search window with onSearchWindow, and read the caught user messages as text with messages.
 */
#pragma once

#include "data/KvCadCadastro.h"
#include "data/KvDataCenter.h"
#include "data/KvDbLookupCombo.h"
#include "data/KvQuery.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QMap>
#include <QTimer>

#include <functional>

// A database with the data dictionary, groups and merchandise, and a hub wired as the
// record-maintenance forms use it: Campos, two scratch queries, Conf (branch "3") and the user
// table (user "U7"). The dictionary describes table "mercadorias".
class DataDictionaryTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // When the base setup skipped or failed, db and connection are not ready, so nothing more
        // is built.
        if (IsSkipped() || HasFatalFailure())
            return;
        db.configure(connection);
        // The dictionary table must exist before describe inserts rows into it.
        kv::CreateDataDictionary(connection);
        db.exec(QStringLiteral("create table grupos (codgrupo varchar(4) primary key, nome varchar(30), "
                               "codfilial integer)"));
        // All four groups belong to branch 3, the branch that the conf table names.
        for (const auto &[code, name] : {std::pair{"CAM", "Camisaria"}, {"CAL", "Calçados"}, {"ACE", "Acessórios"},
                                         {"CAP", "Capas"}})
            db.exec(QStringLiteral("insert into grupos values (?, ?, 3)"),
                    {QString::fromUtf8(code), QString::fromUtf8(name)});
        db.exec(QStringLiteral("create table mercadorias (codigo integer primary key, descricao varchar(40), "
                               "codgrupo varchar(4), preco numeric(12,2), cadastro date, coduser varchar(5), "
                               "referencia varchar(10))"));
        db.exec(QStringLiteral("create table conf (codfilial varchar(3))"));
        db.exec(QStringLiteral("insert into conf values ('3')"));
        db.exec(QStringLiteral("create table usuarios (coduser varchar(5))"));
        db.exec(QStringLiteral("insert into usuarios values ('U7')"));

        hub.setObjectName(QStringLiteral("KvDataCenter1"));
        hub.setConnection(&connection);
        // The hub is told which protocol the engine speaks: PostgreSQL when the test database is
        // PostgreSQL, InterBase otherwise.
        hub.setDataBaseProtocol(db.postgres() ? kv::TKvDataCenter::DbpPostGreSql : kv::TKvDataCenter::DbpInterBase);
        // Every read-only query, the scratch ones included, runs through the hub's connection.
        for (kv::TKvReadOnlyQuery *q : {&dictionary, &scratch, &scratch2, &confQuery, &users})
            q->setKvDataCenter(&hub);
        dictionarySource.setDataSet(&dictionary);
        hub.setCampos(&dictionarySource);
        hub.setReadOnlyQuery(&scratch);
        hub.setReadOnlyQuery2(&scratch2);
        confQuery.setSQLText(QStringLiteral("select codfilial from conf"));
        confSource.setDataSet(&confQuery);
        hub.setConf(&confSource);
        users.setSQLText(QStringLiteral("select coduser from usuarios"));
        // The users query is opened here, so the user's code "U7" can be read as a default.
        users.Open();
        userSource.setDataSet(&users);
        hub.setUserTable(&userSource);
        // Messages produced while wiring the hub would otherwise show up in every test's checks.
        sink->messages.clear();
    }

    // One dictionary row; columns not given stay empty (Null), truth values as Booleans.
    void describe(const QString &table, const QString &field, const QMap<QString, QVariant> &columns = {})
    {
        // Tabela and Campo always come first; the given columns follow in the map's key order.
        QStringList names{QStringLiteral("Tabela"), QStringLiteral("Campo")};
        QList<QVariant> values{table, field};
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            names.append(it.key());
            values.append(it.value());
        }
        // One placeholder per column; with two extra columns the statement gets "?,?,?,?".
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks.append(QStringLiteral("?"));
        db.exec(QStringLiteral("insert into Campos (%1) values (%2)").arg(names.join(u','), marks.join(u',')), values);
    }

    // Runs `step` on the modal window that the next action opens (once it shows), then lets the
    // action go on. Returns a flag that tells whether a window showed.
    std::shared_ptr<bool> onSearchWindow(std::function<void(kv::TfKvProcRegistroAvancado &)> step)
    {
        auto shown = std::make_shared<bool>(false);
        // A zero-delay timer fires from the event loop that the modal window runs, so the window
        // is already the active modal widget when the step runs.
        QTimer::singleShot(0, [step, shown] {
            auto *window = qobject_cast<kv::TfKvProcRegistroAvancado *>(QApplication::activeModalWidget());
            // If no modal window showed, the flag stays false and the step is skipped.
            if (!window)
                return;
            *shown = true;
            step(*window);
            // A step that did not close the window has it rejected, so the waiting action returns.
            if (window->isVisible())
                window->reject();
        });
        // The flag is shared with the timer's lambda, so the test can read it after the action
        // returns.
        return shown;
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const RecordingSink::Message &m : sink->messages)
            texts.append(m.text);
        return texts;
    }

    ScopedRecordingSink sink;
    kv::TKvConnection connection;
    kv::TKvDataCenter hub;
    kv::TKvReadOnlyQuery dictionary, scratch, scratch2, confQuery, users;
    kv::TDataSource dictionarySource, confSource, userSource;
};
