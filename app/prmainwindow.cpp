/*
 * Lets the window close only when the delegate's windowShouldClose agrees; the quit is then
 * started and the event loop ended, and otherwise the close is ignored.
 */
#include "app/prmainwindow.h"

#include "app/veldruneappdelegate.h"

#include <QApplication>
#include <QCloseEvent>

PRMainWindow::PRMainWindow(VeldruneAppDelegate &delegate)
    : m_delegate(delegate)
{
}

void PRMainWindow::closeEvent(QCloseEvent *event)
{
    if (m_delegate.windowShouldClose()) {
        m_delegate.startQuit();
        event->accept();
        qApp->quit();
    } else {
        event->ignore();
    }
}
