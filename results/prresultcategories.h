#pragma once

#include "backup/nodes/prtreenodes.h"
#include "results/prresultcategory.h"

#include <QObject>

#include <memory>
#include <vector>

class PRArrayController;
class PRPageTimings;
class PRResultIntake;
class PRResultPageHost;
class PRResultPreviews;
class PRTreeController;
class QBoxLayout;
class QLineEdit;
class QTableView;
class QWidget;

// The records of the results page by category: the category buttons, a
// pane per category with its table and preview, the backup file tree, the
// deleted-only filter, select-all and the ticks, column sorting and search.
class PRResultCategories : public QObject
{
    Q_OBJECT

public:
    using Category = PRResultCategory;

    // Builds the category column and the panes into middle (the scan pane
    // among them), the filter, select-all and the selection count into
    // footer; search is the page's search box.
    PRResultCategories(PRResultPageHost &host, const PRResultIntake &intake, PRTreeController &tree,
                       PRPageTimings &timings, QWidget *page, QBoxLayout *middle, QWidget *scanPane,
                       QLineEdit *search, QBoxLayout *footer);
    ~PRResultCategories() override;

    // Category buttons.
    void actPhoto();
    void actContact();
    void actMessage();
    void actCallHistory();
    void actNote();
    void actBookMark();
    void actCalender();
    void actFaceTwitter();
    void actBackUpBoswer();
    Category currentCategory() const { return m_category; }
    // The table of the category shown (null before one is).
    QTableView *currentTableView() const;
    // Deleted-only filter and select-all.
    void actCheck();
    void ClickSelectAll();
    // Search: an empty text shows the category's whole table again.
    void StartSearchThread(const QString &text);
    bool isSearchRunning() const;
    // Ticked records of the tables (the tree's files are counted apart).
    int selectedFilesNum() const { return m_selectedFilesNum; }
    void resetSelectionCount() { m_selectedFilesNum = 0; }

    // The page starts a scan: only the scan pane shows, nothing is picked.
    void resetForScan();
    // The scan's end is shown: the categories open on the backup files.
    void showScanEnd();
    // Stops the workers that read the records and empties every table and
    // the tree's outline; returns what the tables held.
    std::vector<QList<PRNodeRef>> takeContents();
    const PRResultPreviews &previews() const;

Q_SIGNALS:
    // A search's results are shown.
    void searchShown(int matches);
    // Ticks changed: count covers every category and the tree's files.
    void selectionCountChanged(int count);
    void categoryShown(PRResultCategory category);

private:
    struct Ui;

    QTableView *makeTable(PRArrayController *model, QWidget *pane);
    void placeWithPreview(QWidget *pane, QWidget *table, QWidget *preview);
    void buildTreePane();
    void showCategory(Category category, QWidget *pane, QTableView *table, PRArrayController *controller,
                      const QList<PRNodeRef> &records, bool showCheck, bool selectAll);
    void setButtonsEnabled(bool on);
    void selectFirstRow(QTableView *table);
    QList<PRNodeRef> recordsOf(Category category) const;
    PRArrayController *controllerOf(QTableView *table) const;
    Category categoryOf(QTableView *table) const;
    void returnOriginTableView();
    void showSearchResults(quint64 generation, const QList<PRNodeRef> &matches);
    void tableViewSelectionDidChange();
    void tableViewDidClickTableColumn(QTableView *table, int column);
    void followTickToSelection(QTableView *table, int row, bool on);
    void onTickChanged(bool on);
    void showSelectionCount();
    bool *selectAllFlag();
    bool wholeTreeTicked() const;
    bool isCurrentRecordsEmpty() const;
    void refreshOutlineView();
    void actPreView();

    PRResultPageHost &m_host;
    const PRResultIntake &m_intake;
    PRTreeController &m_tree;
    PRPageTimings &m_timings;
    Category m_category = Category::None;
    int m_selectedFilesNum = 0;
    std::unique_ptr<Ui> ui;
};
