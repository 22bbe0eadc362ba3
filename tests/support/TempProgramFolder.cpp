/*
 * Lays out a program folder in a temporary directory and makes it the program's folder until the
 * object is destroyed. The folder holds the English language file, a settings file naming the
 * loopback address and, when asked, a database built from the shipped script. Each SQL helper
 * opens a connection of its own under a fresh name and removes it afterwards, so calls never share
 * a connection.
 */
#include "support/TempProgramFolder.h"

#include "platform/ProgramFolder.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

TempProgramFolder::TempProgramFolder(bool withDatabase) {
    // A temporary folder that cannot be made throws before anything is laid out or set.
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    QDir root(dir_.path());
    root.mkpath("Database");
    root.mkpath("Language");
    root.mkpath("FormsDesignPosition");
    QFile::copy(QStringLiteral(CUELARK_SOURCE_DIR "/resources/Language/English.ini"),
                file("Language/English.ini"));
    writeFile("Database/System.ini", "[ip]\r\nip=127.0.0.1\r\n");
    if (withDatabase)
        CreateDatabaseFromScript(QStringLiteral(CUELARK_SOURCE_DIR "/resources/Database/DB.sql"),
                                 dbPath());
    SetProgramFolder(path());
}

TempProgramFolder::~TempProgramFolder() {
    // Clears the program folder with an empty path, not with whatever was set before.
    SetProgramFolder(QString());
}

QString TempProgramFolder::path() const {
    return dir_.path() + "/";
}

void TempProgramFolder::execSql(const QString& statements) const {
    const QString name = QUuid::createUuid().toString();
    {
        // The connection and its queries live in this block, so that they are gone before
        // removeDatabase, which Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dbPath());
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        // The split is textual, so a semicolon inside a quoted value or a trigger body cuts that
        // statement in two. execOne runs a single statement whole.
        for (const QString& s : statements.split(';', Qt::SkipEmptyParts)) {
            if (s.trimmed().isEmpty())
                continue;
            QSqlQuery q(db);
            if (!q.exec(s))
                throw std::runtime_error((s + ": " + q.lastError().text()).toStdString());
        }
    }
    QSqlDatabase::removeDatabase(name);
}

void TempProgramFolder::execOne(const QString& statement) const {
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dbPath());
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery q(db);
        if (!q.exec(statement))
            throw std::runtime_error((statement + ": " + q.lastError().text()).toStdString());
    }
    QSqlDatabase::removeDatabase(name);
}

QString TempProgramFolder::column(const QString& sql) const {
    const QString name = QUuid::createUuid().toString();
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dbPath());
        QSqlQuery q(db);
        // Errors come back as a single "error: ..." entry instead of an exception. Example: rows
        // 1, NULL and a give "1,NULL,a", and no rows give an empty string.
        if (!db.open() || !q.exec(sql))
            out << "error: " + (db.isOpen() ? q.lastError().text() : db.lastError().text());
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString());
    }
    QSqlDatabase::removeDatabase(name);
    return out.join(",");
}

void TempProgramFolder::writeFile(const QString& relative, const QByteArray& content) const {
    QFile f(file(relative));
    // The parent folder must already exist, because QFile does not create it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + relative.toStdString());
    f.write(content);
}

QByteArray TempProgramFolder::readFile(const QString& relative) const {
    QFile f(file(relative));
    // A missing or unreadable file reads as empty.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
