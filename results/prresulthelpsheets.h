#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

class NotificationCenter;
class QBoxLayout;
class QWidget;

// The help of the results page: the three-step sheet for a backup without
// deleted records, the feedback sheet, and the links under the page.
class PRResultHelpSheets : public QObject
{
    Q_OBJECT

public:
    // Builds the help button and the links into links; the sheets open
    // over page.
    PRResultHelpSheets(NotificationCenter &nc, QWidget *page, QBoxLayout *links);
    ~PRResultHelpSheets() override;

    // The help button and the links work once a scan has ended.
    void setLinksEnabled(bool on);

    void clickGetLog();
    void actNextClick();
    int currentStep() const { return m_currentStep; }
    void clickFeedBack();
    void ClickDontSendFeedBack();
    void clickSendFeedBack();
    void clickFacebook();
    void clickTwitter();
    void clickSupport();

    // Where the link buttons lead.
    static QUrl facebookUrl();
    static QUrl twitterUrl();
    static QUrl supportUrl();

private:
    struct Ui;

    void openLink(const QUrl &url);
    void hoverLink(QObject *button, bool entered);

    NotificationCenter &m_nc;
    int m_currentStep = 0;
    std::unique_ptr<Ui> ui;
};
