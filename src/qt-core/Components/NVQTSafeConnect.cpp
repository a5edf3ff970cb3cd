/*
 * Makes Qt signal-slot connections and logs the refused ones. The text and meta-method forms
 * optionally drop an identical connection first, then connect, and hand Qt's connection back even
 * when it is invalid, so callers can test it. The text form writes its own log line because it can
 * name both ends, while the meta-method form goes through Checked.
 */
#include "qt-core/Components/NVQTSafeConnect.h"

#include "qt-core/Components/NVQTLog.h"

NPL_DBG_MODULE("NVQTSafeConnect");

QMetaObject::Connection NVQTSafeConnect::SafeConnect(const QObject* sender, const char* signal,
                                                     const QObject* receiver, const char* method,
                                                     Qt::ConnectionType type, bool disconnectFirst) {
    // Qt allows duplicate connections, and a slot connected twice runs twice per emission. The
    // result of the disconnect is ignored because finding nothing to remove is normal on a first
    // call.
    if (disconnectFirst) QObject::disconnect(sender, signal, receiver, method);
    QMetaObject::Connection connection = QObject::connect(sender, signal, receiver, method, type);
    // A refused connection converts to false. The texts may be null here, and a null pointer must
    // not reach "%s", hence the replacements.
    if (!connection)
        NVQT_LOG_AS("NVQTSafeConnect::SafeConnect", "SafeConnection failed: %s %s", signal ? signal : "(null)",
                    method ? method : "(null)");
    return connection;
}

QMetaObject::Connection NVQTSafeConnect::SafeConnectOnce(const QObject* sender, const char* signal,
                                                         const QObject* receiver, const char* method,
                                                         Qt::ConnectionType type) {
    return SafeConnect(sender, signal, receiver, method, type, true);
}

QMetaObject::Connection NVQTSafeConnect::SafeConnect(const QObject* sender, const QMetaMethod& signal,
                                                     const QObject* receiver, const QMetaMethod& method,
                                                     Qt::ConnectionType type, bool disconnectFirst) {
    if (disconnectFirst) QObject::disconnect(sender, signal, receiver, method);
    return Checked(QObject::connect(sender, signal, receiver, method, type));
}

QMetaObject::Connection NVQTSafeConnect::SafeConnect(const QObject* sender, const QMetaMethod& signal,
                                                     const QObject* receiver, const QMetaMethod& method,
                                                     Qt::ConnectionType type) {
    // The sixth argument selects the overload above; without it this call would resolve to this
    // same function and recurse.
    return SafeConnect(sender, signal, receiver, method, type, true);
}

void NVQTSafeConnect::LogQString(const QString& text) {
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    NVQT_LOG_AS("NVQTSafeConnect::LogQString", "%s", text.toUtf8().constData());
}

QMetaObject::Connection NVQTSafeConnect::Checked(QMetaObject::Connection connection) {
    if (!connection) NVQT_LOG_AS("NVQTSafeConnect::SafeConnect", "SafeConnection failed");
    return connection;
}
