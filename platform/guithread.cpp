/*
 * Runs work on the Qt application's thread, and before the application exists, steers Qt away from
 * GLib's event dispatcher.
 */
#include "platform/guithread.h"

#include <QCoreApplication>
#include <QThread>

bool isGuiThread()
{
    auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void runOnGuiThreadAndWait(const std::function<void()> &fn)
{
    if (isGuiThread()) {
        fn();
        return;
    }
    // The blocking queued call holds this thread until the GUI thread's event loop has run fn.
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}

void preferPlainEventDispatcher()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}
