#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records the process's Qt messages, from every thread, while it lives;
// they are still passed on to the test's own handler.
class MessageRecorder
{
public:
    MessageRecorder()
    {
        QMutexLocker locker(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&MessageRecorder::handle);
    }
    ~MessageRecorder()
    {
        qInstallMessageHandler(m_previous);
        QMutexLocker locker(&mutex());
        current() = nullptr;
    }

    int count(QtMsgType type, const QString &text) const
    {
        QMutexLocker locker(&mutex());
        int n = 0;
        for (const auto &message : m_messages)
            n += message.first == type && message.second == text;
        return n;
    }
    bool contains(QtMsgType type, const QString &text) const { return count(type, text) > 0; }
    // Warnings and errors in the order they came; the QML engine logs its
    // errors as warnings.
    QStringList warnings() const
    {
        QMutexLocker locker(&mutex());
        QStringList found;
        for (const auto &message : m_messages) {
            if (message.first == QtWarningMsg || message.first == QtCriticalMsg)
                found.append(message.second);
        }
        return found;
    }
    int countStartingWith(QtMsgType type, const QString &prefix) const
    {
        QMutexLocker locker(&mutex());
        int n = 0;
        for (const auto &message : m_messages)
            n += message.first == type && message.second.startsWith(prefix);
        return n;
    }
    void clear()
    {
        QMutexLocker locker(&mutex());
        m_messages.clear();
    }

private:
    static QMutex &mutex()
    {
        static QMutex instance;
        return instance;
    }
    static MessageRecorder *&current()
    {
        static MessageRecorder *instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker locker(&mutex());
            if (MessageRecorder *recorder = current()) {
                recorder->m_messages.append(qMakePair(type, text));
                previous = recorder->m_previous;
            }
        }
        if (previous)
            previous(type, context, text);
    }

    QtMessageHandler m_previous = nullptr;
    QList<QPair<QtMsgType, QString>> m_messages;
};
