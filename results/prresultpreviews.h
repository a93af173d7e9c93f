#pragma once

#include "backup/nodes/prnode.h"
#include "results/prresultcategory.h"

#include <QObject>

#include <memory>

class PRConversationView;
class PRContactNode;
class PRFaceTwitterNode;
class PRPhotoAndVideoNode;
class QWidget;

// The preview beside each record table of the results page: a panel per
// category, filled from the record selected.
class PRResultPreviews : public QObject
{
    Q_OBJECT

public:
    // The panels are made under parent; the page places them beside their
    // tables.
    explicit PRResultPreviews(QWidget *parent);
    ~PRResultPreviews() override;

    // The panel of a category (the file preview for the backup files).
    QWidget *panel(PRResultCategory category) const;
    // Shows a record of the category (a file of the tree for BackUp).
    void showRecord(PRResultCategory category, const PRNodeRef &record);
    // The fields of a category without records go; they come back with one.
    void updateFieldsVisibility(PRResultCategory category, bool empty);
    // The deleted-only filter left rows (any) or none in the category.
    void showFilteredFields(PRResultCategory category, bool any);
    // Neither picture nor movie shows: the page starts a new scan.
    void hideMedia();
    PRConversationView *conversation() const;

Q_SIGNALS:
    // The social-app file's Open button was clicked.
    void openRequested();

private:
    struct Ui;

    void showPhotoPreview(const PRPhotoAndVideoNode &node);
    void showContactPreview(const PRContactNode &node);
    void showFaceTwitterPreview(const PRFaceTwitterNode &node);
    void showFilePreview(const QString &path);

    std::unique_ptr<Ui> ui;
};
