#pragma once

#include <QString>

#include <memory>

class PRIOSDeviceController;
class PRIOSDeviceNode;
class QWidget;

// What the results page needs of the application shell.
class PRResultPageHost
{
public:
    virtual ~PRResultPageHost() = default;
    virtual std::shared_ptr<PRIOSDeviceNode> currentNode() const = 0;
    virtual void setCurrentNode(const std::shared_ptr<PRIOSDeviceNode> &node) = 0;
    // Sets the host's generation flags from a version text; true for iOS 6+.
    virtual bool IOSVersionIOS6(const QString &version) = 0;
    virtual PRIOSDeviceController *GetPRIOSDeviceController() = 0;
    virtual bool getDeviceConnected() const = 0;
    virtual bool ScanIOSBackFile(const QString &folder) = 0;
    virtual void showResultView() = 0;
    virtual void ClickBackup() = 0;
    virtual void ClickBackupAction() = 0;
    virtual void showMainView() = 0;
    virtual QWidget *mainWindow() = 0;
};
