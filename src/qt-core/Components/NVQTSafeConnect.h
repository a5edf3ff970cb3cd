// Signal-slot connections that write a log line for every connection Qt refuses (a misspelt
// signature, a missing signal, a null object). With "disconnect first" an existing connection
// between exactly the same four ends is removed before connecting, so connecting again does
// not connect twice. The connection is returned whether valid or not.
//
// Threads: any thread (no state), as Qt allows connecting.
#pragma once

#include <QMetaMethod>
#include <QObject>

class NVQTSafeConnect {
public:
    // Text forms (SIGNAL() / SLOT() texts); a refusal logs "SafeConnection failed: " followed by
    // the two texts as passed.
    static QMetaObject::Connection SafeConnect(const QObject* sender, const char* signal, const QObject* receiver,
                                               const char* method, Qt::ConnectionType type = Qt::AutoConnection,
                                               bool disconnectFirst = false);
    static QMetaObject::Connection SafeConnectOnce(const QObject* sender, const char* signal, const QObject* receiver,
                                                   const char* method, Qt::ConnectionType type = Qt::AutoConnection);

    // Meta-method forms; a refusal logs "SafeConnection failed". Without the flag, disconnect
    // first is set.
    static QMetaObject::Connection SafeConnect(const QObject* sender, const QMetaMethod& signal,
                                               const QObject* receiver, const QMetaMethod& method,
                                               Qt::ConnectionType type, bool disconnectFirst);
    static QMetaObject::Connection SafeConnect(const QObject* sender, const QMetaMethod& signal,
                                               const QObject* receiver, const QMetaMethod& method,
                                               Qt::ConnectionType type);

    // Pointer-to-member form.
    template <typename Func1, typename Func2>
        requires(bool(QtPrivate::FunctionPointer<Func2>::IsPointerToMemberFunction))
    static QMetaObject::Connection SafeConnect(const typename QtPrivate::FunctionPointer<Func1>::Object* sender,
                                               Func1 signal,
                                               const typename QtPrivate::FunctionPointer<Func2>::Object* receiver,
                                               Func2 slot, Qt::ConnectionType type = Qt::AutoConnection,
                                               bool disconnectFirst = false) {
        if (disconnectFirst) QObject::disconnect(sender, signal, receiver, slot);
        return Checked(QObject::connect(sender, signal, receiver, slot, type));
    }

    // Functor form, with a context object.
    template <typename Func1, typename Func2>
        requires(!bool(QtPrivate::FunctionPointer<std::decay_t<Func2>>::IsPointerToMemberFunction))
    static QMetaObject::Connection SafeConnect(const typename QtPrivate::FunctionPointer<Func1>::Object* sender,
                                               Func1 signal, const QObject* context, Func2&& slot,
                                               Qt::ConnectionType type = Qt::AutoConnection) {
        return Checked(QObject::connect(sender, signal, context, std::forward<Func2>(slot), type));
    }

    // Writes the text to the log at debug level.
    static void LogQString(const QString& text);

private:
    // Logs "SafeConnection failed" for an invalid connection; returns it unchanged.
    static QMetaObject::Connection Checked(QMetaObject::Connection connection);
};
