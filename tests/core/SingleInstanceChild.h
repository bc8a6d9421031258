#pragma once

// The other start of the channel tests: the test program runs itself as
// "--role <server>", which stays up as whatever it became, prints its
// role, then every message it receives, and answers each as done.
#include "core/SingleInstance.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace kv::test {

// A loaded machine runs the children slowly: the bound only ends a hang.
inline constexpr int kHangMs = 60000;

inline void printLine(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

inline int runRole(const QString& server)
{
    kv::SingleInstance instance(server);
    printLine(instance.isPrimary() ? "primary" : "secondary");
    if (!instance.isPrimary())
        return 0;
    QObject::connect(&instance, &kv::SingleInstance::messageReceived, [](const QStringList& args, const kv::CommandReply& reply) {
        printLine(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact));
        reply.succeed();
    });
    return QCoreApplication::exec();
}

} // namespace kv::test
