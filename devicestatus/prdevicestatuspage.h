#pragma once

#include "device/pridevicenode.h"

#include <QVariantMap>
#include <QWidget>

#include <memory>

// The status page of a connected phone: its name, identity, capacity, and
// the storage bar with its labels. Everything shown comes from the phone and
// is set as plain text. The labels and the bar are the page's own, named
// after their role (iDeviceNamelab, freeSpacelab, iDeviceColorView...).
class PRDeviceStatusPage : public QWidget
{
    Q_OBJECT

public:
    explicit PRDeviceStatusPage(QWidget *parent = nullptr);
    ~PRDeviceStatusPage() override;

    // A new phone: nothing of the previous one stays on the page.
    void clearDevice();
    // The identity labels (each only when the phone gave the value) and the
    // used/free bar.
    void showDevice(const PRiDeviceNode &node);
    // The five segments and their size labels, from the media metrics.
    void showBoard(const QVariantMap &metrics, const PRiDeviceNode &node);

private:
    struct Ui;
    std::unique_ptr<Ui> ui;
};
