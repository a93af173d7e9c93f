#pragma once

#include <QMainWindow>

class VeldruneAppDelegate;

// The main window: asks the shell before it closes.
class PRMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit PRMainWindow(VeldruneAppDelegate &delegate);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    VeldruneAppDelegate &m_delegate;
};
