// The preview beside each record table: filled from the selected record
// whenever the selection of the current table changes.

#include "results/prresultpreviews.h"

#include "backup/nodes/prbookmarknode.h"
#include "backup/nodes/prcalendernode.h"
#include "backup/nodes/prcallhistorynode.h"
#include "backup/nodes/prtreenodes.h"
#include "filesafety/primages.h"
#include "results/resultintake.h"
#include "widgets/prconversationview.h"
#include "widgets/prmoviepreview.h"
#include "results/prpreviewpictureloader.h"
#include "results/prresultwidgets.h"
#include "widgets/prsharedcontrols.h"

#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

using PRResultWidgets::field;

namespace {

// Pictures are read at the size they are shown (a 12-megapixel photo is not
// decoded whole for a preview), on a worker: the stored file of a tampered
// backup may be a FIFO or huge. The label shows nothing, or what stands for
// the picture, until the picture arrives.
PRPreviewPictureLoader *pictureLoader(QLabel *label)
{
    // The loader is looked up from the label on every call instead of being kept in Ui, so
    // cancel() in showPhotoPreview and requestFile() in the other branch go through the same
    // lookup for imageView.
    return PRPreviewPictureLoader::of(label);
}

// The picture that stands for a file of this name's type.
QPixmap fileTypeIcon(const QString &name, int side)
{
    // MatchExtension judges the type by the name's extension alone and never opens the file; for
    // example "IMG_0001.JPG" gives image/jpeg, while a name with no known extension gives the
    // default type application/octet-stream.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The specific icon name (for image/jpeg, "image-jpeg") is tried first and the generic one
    // (such as "image-x-generic") is the fallback, so an unthemed specific type still gets a broad
    // picture.
    const QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    // Where no icon theme is installed both lookups come back null and the bundled document
    // picture is used.
    if (!themed.isNull())
        return themed.pixmap(side, side);
    // KeepAspectRatio fits a non-square picture inside side by side pixels instead of stretching
    // it, so one edge can come out shorter than side.
    return imageNamed(QStringLiteral("document.png")).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Returns the same pointer with its own type, so that creating, naming and storing a widget fit in
// one expression; the object names let style sheets and lookups by name find these widgets.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Raw pointers only: each widget has a Qt parent that deletes it, so destroying the unique_ptr
// frees just this struct, not the widgets.
struct PRResultPreviews::Ui
{
    QWidget *priviewImageVideoView = nullptr, *contactPreview = nullptr, *messagePreview = nullptr,
            *callPreview = nullptr, *notePreview = nullptr, *bookMarkPreview = nullptr,
            *calendarPreview = nullptr, *faceTwitterShowView = nullptr, *filePreview = nullptr;
    PRMoviePreview *movView = nullptr;
    QLabel *imageView = nullptr, *imageFileNamelab = nullptr, *imageFileSizelab = nullptr;
    QLabel *contactImageView = nullptr, *contactNamelab = nullptr, *contactPhonelab = nullptr,
           *contactEmaillab = nullptr, *contactHomePagelab = nullptr, *contactCompanylab = nullptr,
           *contactJobTitlelab = nullptr, *contactBirthdaylab = nullptr;
    // contactNoteScrollView is set to this same widget, so hiding the "scroll view" in
    // showContactPreview hides the note text itself.
    PRTextView *contactNotelab = nullptr;
    QWidget *contactNoteScrollView = nullptr;
    QLabel *messageNamelab = nullptr, *messagePhonelab = nullptr, *messageTypelab = nullptr,
           *messageDatelab = nullptr;
    PRConversationView *conversationView = nullptr;
    // Aliases conversationView, so showFilteredFields hides the conversation through this name.
    QWidget *messageScrollView = nullptr;
    QLabel *callNamelab = nullptr, *callPhonelab = nullptr, *callTypelab = nullptr, *callTimelab = nullptr,
           *callDatelab = nullptr;
    QLabel *noteTitlelab = nullptr, *noteDatelab = nullptr, *noteContentlab = nullptr;
    PRTextView *noteContentView = nullptr;
    // Aliases noteContentView; both visibility methods and showRecord show or hide the note text
    // through this name.
    QWidget *noteScrollView = nullptr;
    QLabel *bookMarkTitlelab = nullptr, *bookMarkURLlab = nullptr;
    QLabel *calTitlelab = nullptr, *calNotelab = nullptr, *calStartDatelab = nullptr, *calEndDatelab = nullptr;
    QLabel *faceTwitterShowImageView = nullptr, *faceTwitterFileNamelab = nullptr, *faceTwitterFileSizelab = nullptr;
    QPushButton *previewBtn = nullptr;
    QLabel *treeFileImageView = nullptr;
};

PRResultPreviews::PRResultPreviews(QWidget *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
{
    // Each PRResultWidgets::panel call sets c to the column of the panel it returns, so every
    // field and addWidget below lands in the most recently made panel until the next panel call.
    QVBoxLayout *c = nullptr;

    // Photos and videos.
    ui->priviewImageVideoView = named(PRResultWidgets::panel(parent, &c), "priviewImageVideoView");
    ui->imageView = named(new QLabel(ui->priviewImageVideoView), "imageView");
    ui->imageView->setAlignment(Qt::AlignCenter);
    ui->imageView->setMinimumSize(160, 160);
    ui->movView = named(new PRMoviePreview(ui->priviewImageVideoView), "movView");
    // The picture and the movie share one slot with equal stretch; the movie starts hidden, and
    // showPhotoPreview keeps exactly one of the two visible.
    ui->movView->hide();
    c->addWidget(ui->imageView, 1);
    c->addWidget(ui->movView, 1);
    ui->imageFileNamelab = named(field(ui->priviewImageVideoView, c), "imageFileNamelab");
    ui->imageFileSizelab = named(field(ui->priviewImageVideoView, c), "imageFileSizelab");
    // The panel's width is held between 200 and 320 whatever the size of the picture that arrives.
    ui->priviewImageVideoView->setMinimumWidth(200);
    ui->priviewImageVideoView->setMaximumWidth(320);

    // Contacts.
    ui->contactPreview = PRResultWidgets::panel(parent, &c);
    ui->contactImageView = named(new QLabel(ui->contactPreview), "contactImageView");
    ui->contactImageView->setFixedSize(96, 96);
    ui->contactImageView->setScaledContents(true);
    c->addWidget(ui->contactImageView);
    ui->contactNamelab = named(field(ui->contactPreview, c, 16, true), "contactNamelab");
    ui->contactPhonelab = named(field(ui->contactPreview, c), "contactPhonelab");
    ui->contactEmaillab = named(field(ui->contactPreview, c), "contactEmaillab");
    ui->contactHomePagelab = named(field(ui->contactPreview, c), "contactHomePagelab");
    ui->contactCompanylab = named(field(ui->contactPreview, c), "contactCompanylab");
    ui->contactJobTitlelab = named(field(ui->contactPreview, c), "contactJobTitlelab");
    ui->contactBirthdaylab = named(field(ui->contactPreview, c), "contactBirthdaylab");
    ui->contactNotelab = named(new PRTextView(ui->contactPreview), "contactNotelab");
    ui->contactNoteScrollView = ui->contactNotelab;
    // The note gets the panel's spare height (stretch 1) while the lines above keep their natural
    // height.
    c->addWidget(ui->contactNotelab, 1);
    // Takes the room a hidden note leaves, so the lines stay together.
    c->addStretch(0);

    // Conversations: the bubbles come with the conversation view.
    ui->messagePreview = PRResultWidgets::panel(parent, &c);
    ui->messageNamelab = named(field(ui->messagePreview, c, 14, true), "messageNamelab");
    ui->messagePhonelab = named(field(ui->messagePreview, c), "messagePhonelab");
    ui->messageTypelab = named(field(ui->messagePreview, c, 11), "messageTypelab");
    ui->messageDatelab = named(field(ui->messagePreview, c, 11), "messageDatelab");
    ui->conversationView = named(new PRConversationView(ui->messagePreview), "conversationView");
    // Keeps the bubbles readable: the panel cannot be squeezed below 430 pixels.
    ui->conversationView->setMinimumWidth(430);
    ui->messageScrollView = ui->conversationView;
    c->addWidget(ui->messageScrollView, 1);

    // Calls.
    ui->callPreview = PRResultWidgets::panel(parent, &c);
    ui->callNamelab = named(field(ui->callPreview, c, 14, true), "callNamelab");
    ui->callPhonelab = named(field(ui->callPreview, c), "callPhonelab");
    ui->callTypelab = named(field(ui->callPreview, c), "callTypelab");
    ui->callTimelab = named(field(ui->callPreview, c), "callTimelab");
    ui->callDatelab = named(field(ui->callPreview, c), "callDatelab");
    // The stretch pushes the call lines to the top of the panel instead of spreading them over its
    // height.
    c->addStretch(1);

    // Notes.
    ui->notePreview = PRResultWidgets::panel(parent, &c);
    ui->noteTitlelab = named(field(ui->notePreview, c, 14, true), "noteTitlelab");
    ui->noteDatelab = named(field(ui->notePreview, c), "noteDatelab");
    ui->noteContentlab = named(field(ui->notePreview, c, 11), "noteContentlab");
    // noteContentlab is still filled in showRecord, but neither visibility method lists it, so it
    // stays hidden.
    ui->noteContentlab->hide(); // the text view below shows the note whole
    ui->noteContentView = named(new PRTextView(ui->notePreview), "noteContentView");
    ui->noteScrollView = ui->noteContentView;
    c->addWidget(ui->noteContentView, 1);

    // Bookmarks.
    ui->bookMarkPreview = PRResultWidgets::panel(parent, &c);
    ui->bookMarkTitlelab = named(field(ui->bookMarkPreview, c, 13), "bookMarkTitlelab");
    ui->bookMarkURLlab = named(field(ui->bookMarkPreview, c), "bookMarkURLlab");
    c->addStretch(1);

    // Calendar.
    ui->calendarPreview = PRResultWidgets::panel(parent, &c);
    ui->calTitlelab = named(field(ui->calendarPreview, c, 13), "calTitlelab");
    ui->calNotelab = named(field(ui->calendarPreview, c), "calNotelab");
    ui->calStartDatelab = named(field(ui->calendarPreview, c), "calStartDatelab");
    ui->calEndDatelab = named(field(ui->calendarPreview, c), "calEndDatelab");
    c->addStretch(1);

    // Social-app files.
    ui->faceTwitterShowView = named(PRResultWidgets::panel(parent, &c), "faceTwitterShowView");
    ui->faceTwitterShowImageView = named(new QLabel(ui->faceTwitterShowView), "faceTwitterShowImageView");
    ui->faceTwitterShowImageView->setAlignment(Qt::AlignCenter);
    ui->faceTwitterShowImageView->setMinimumSize(160, 160);
    c->addWidget(ui->faceTwitterShowImageView, 1);
    // The button opens nothing itself; the connection below forwards its click to openRequested
    // for the page to act on.
    ui->previewBtn = named(new QPushButton(tr("Open"), ui->faceTwitterShowView), "previewBtn");
    ui->previewBtn->setIcon(iconNamed(QStringLiteral("document.png")));
    c->addWidget(ui->previewBtn, 0, Qt::AlignHCenter);
    ui->faceTwitterFileNamelab = named(field(ui->faceTwitterShowView, c), "faceTwitterFileNamelab");
    ui->faceTwitterFileSizelab = named(field(ui->faceTwitterShowView, c), "faceTwitterFileSizelab");
    // A signal-to-signal connection: clicked(bool) is forwarded as openRequested(), whose empty
    // argument list drops the bool.
    connect(ui->previewBtn, &QPushButton::clicked, this, &PRResultPreviews::openRequested);

    // Backup files.
    ui->filePreview = PRResultWidgets::panel(parent, &c);
    ui->treeFileImageView = named(new QLabel(ui->filePreview), "treeFileImageView");
    ui->treeFileImageView->setAlignment(Qt::AlignCenter);
    // At least 200 by 200 so that the 128-pixel type picture, and a decoded file of up to 320
    // pixels, show without squeezing.
    ui->treeFileImageView->setMinimumSize(200, 200);
    c->addWidget(ui->treeFileImageView, 1);
    ui->filePreview->setMinimumWidth(140);
}

PRResultPreviews::~PRResultPreviews() = default;

// None and any value outside the listed cases give nullptr, so a caller must check the result
// before placing it.
QWidget *PRResultPreviews::panel(PRResultCategory category) const
{
    switch (category) {
    case PRResultCategory::Photo: return ui->priviewImageVideoView;
    case PRResultCategory::Contact: return ui->contactPreview;
    case PRResultCategory::Message: return ui->messagePreview;
    case PRResultCategory::CallHistory: return ui->callPreview;
    case PRResultCategory::Note: return ui->notePreview;
    case PRResultCategory::BookMark: return ui->bookMarkPreview;
    case PRResultCategory::Calender: return ui->calendarPreview;
    case PRResultCategory::FaceTwitter: return ui->faceTwitterShowView;
    case PRResultCategory::BackUp: return ui->filePreview;
    case PRResultCategory::None: break;
    }
    return nullptr;
}

PRConversationView *PRResultPreviews::conversation() const
{
    return ui->conversationView;
}

// Only hides the two media widgets; the next showPhotoPreview call shows one of them again.
void PRResultPreviews::hideMedia()
{
    ui->imageView->hide();
    ui->movView->hide();
}

// Each case casts the record to the category's node type; a null record, or a node of another
// type, fails the cast and leaves the panel showing what it showed before.
void PRResultPreviews::showRecord(PRResultCategory category, const PRNodeRef &record)
{
    switch (category) {
    case PRResultCategory::Photo:
        if (auto node = std::dynamic_pointer_cast<PRPhotoAndVideoNode>(record))
            showPhotoPreview(*node);
        break;
    case PRResultCategory::Contact:
        if (auto node = std::dynamic_pointer_cast<PRContactNode>(record))
            showContactPreview(*node);
        break;
    case PRResultCategory::CallHistory:
        if (auto node = std::dynamic_pointer_cast<PRCallHistoryNode>(record)) {
            setPreviewLabel(ui->callNamelab, tr("Name: %1"), node->callName());
            setPreviewLabel(ui->callPhonelab, tr("Phone: %1"), node->callPhone());
            setPreviewLabel(ui->callTypelab, tr("Type: %1"), node->callType());
            setPreviewLabel(ui->callTimelab, tr("Duration: %1"), node->callDuration());
            setPreviewLabel(ui->callDatelab, tr("Date: %1"), node->callDate());
        }
        break;
    case PRResultCategory::Note:
        if (auto node = std::dynamic_pointer_cast<PRNoteNode>(record)) {
            // Shown again here because updateFieldsVisibility or showFilteredFields may have
            // hidden it for an empty or filtered category.
            ui->noteScrollView->show();
            setPreviewLabel(ui->noteTitlelab, tr("Title: %1"), node->noteTitle());
            setPreviewLabel(ui->noteDatelab, tr("Date: %1"), node->noteDate());
            // The whole note goes to the scrolling text view; the same text also fills the hidden
            // label.
            ui->noteContentView->setPreviewText(node->noteContent());
            setPreviewLabel(ui->noteContentlab, tr("Note: %1"), node->noteContent());
        }
        break;
    case PRResultCategory::BookMark:
        if (auto node = std::dynamic_pointer_cast<PRBookMarkNode>(record)) {
            setPreviewLabel(ui->bookMarkTitlelab, tr("Title: \n%1"), node->bookMarkTitle());
            setPreviewLabel(ui->bookMarkURLlab, tr("URL: \n%1"), node->bookMarkURL());
        }
        break;
    case PRResultCategory::Calender:
        if (auto node = std::dynamic_pointer_cast<PRCalenderNode>(record)) {
            setPreviewLabel(ui->calTitlelab, tr("Title: \n%1"), node->calTitle());
            setPreviewLabel(ui->calNotelab, tr("Note: \n%1"), node->calNote());
            setPreviewLabel(ui->calStartDatelab, tr("Start Date: %1"), node->startDate());
            setPreviewLabel(ui->calEndDatelab, tr("Start End: %1"), node->endDate());
        }
        break;
    case PRResultCategory::FaceTwitter:
        if (auto node = std::dynamic_pointer_cast<PRFaceTwitterNode>(record))
            showFaceTwitterPreview(*node);
        break;
    case PRResultCategory::BackUp:
        if (auto file = std::dynamic_pointer_cast<PRTreeFileNode>(record))
            showFilePreview(file->filePath());
        break;
    case PRResultCategory::Message:
        // Message rows are conversation nodes: the panel shows the thread's name and address, the
        // message count and the date of the last message.
        if (auto node = std::dynamic_pointer_cast<PRMessageTreeNode>(record)) {
            const auto &messages = node->MessageNodeArray();
            // The pattern "%1" adds no prefix, so the line shows the name alone.
            setPreviewLabel(ui->messageNamelab, QStringLiteral("%1"), node->messageTreeNodeName());
            setPreviewLabel(ui->messagePhonelab, QStringLiteral("%1"), node->messageTreeNodeAdress());
            // The %n form lets translations choose a plural, e.g. 3 messages gives "3 message(s)"
            // in the source text.
            ui->messageTypelab->setText(tr("%n message(s)", nullptr, int(messages.size())));
            setPreviewLabel(ui->messageDatelab, QStringLiteral("%1"),
                            messages.isEmpty() || !messages.last() ? QString() : messages.last()->messageDate());
            ui->conversationView->showConversation(node);
        }
        break;
    case PRResultCategory::None: break;
    }
}

// bmov() chooses the branch: a movie plays in movView, anything else is decoded as a picture into
// imageView; the name and size lines are filled either way.
void PRResultPreviews::showPhotoPreview(const PRPhotoAndVideoNode &node)
{
    if (node.bmov()) {
        // A photo still being read must not land on the movie's place.
        pictureLoader(ui->imageView)->cancel();
        ui->imageView->hide();
        ui->movView->show();
        ui->movView->setMovie(node.filePath());
    } else {
        // Stopped as well as hidden, so that the movie of the previous record does not keep
        // playing out of sight.
        ui->movView->stop();
        ui->movView->hide();
        ui->imageView->show();
        // Clears the previous record's picture, so nothing stale shows while the new one is read.
        ui->imageView->setPixmap(QPixmap());
        // The callback captures only the label pointer, not this or ui, and sets whatever image it
        // is handed, a null one included.
        QLabel *label = ui->imageView;
        // 360 by 360 is the size requested for decoding; the label itself can be as small as 160
        // by 160.
        pictureLoader(ui->imageView)->requestFile(node.filePath(), QSize(360, 360), [label](const QImage &picture) {
            label->setPixmap(QPixmap::fromImage(picture));
        });
    }
    setPreviewLabel(ui->imageFileNamelab, tr("File Name: %1"), node.fileNodeName());
    setPreviewLabel(ui->imageFileSizelab, tr("File Size: %1"), node.fileNodeSize());
}

void PRResultPreviews::showContactPreview(const PRContactNode &node)
{
    // The name line has no prefix, unlike the other lines.
    setPreviewLabel(ui->contactNamelab, QStringLiteral("%1"), node.contactName());
    setPreviewLabel(ui->contactPhonelab, tr("Phone: %1"), node.contactPhone());
    setPreviewLabel(ui->contactEmaillab, tr("Email: %1"), node.contactEmail());
    setPreviewLabel(ui->contactHomePagelab, tr("HomePage: %1"), node.contactHomepage());
    setPreviewLabel(ui->contactCompanylab, tr("Company: %1"), node.contactCompany());
    setPreviewLabel(ui->contactJobTitlelab, tr("JobTitle: %1"), node.contactJobtitle());
    setPreviewLabel(ui->contactBirthdaylab, tr("Birthday: %1"), node.contactBirthday());
    // The note's text always carries the "Note:" prefix, so it is never empty; whether it shows is
    // decided from the raw contactNote value in the table below.
    ui->contactNotelab->setPreviewText(tr("Note: %1").arg(node.contactNote()));
    // Shown in 96 points; twice that keeps it sharp on a dense screen. The
    // stand-in shows until the record's own picture is decoded.
    ui->contactImageView->setPixmap(imageNamed(QStringLiteral("contact")));
    QLabel *label = ui->contactImageView;
    pictureLoader(ui->contactImageView)->requestData(node.imageData(), QSize(192, 192), [label](const QImage &photo) {
        if (!photo.isNull())
            label->setPixmap(QPixmap::fromImage(photo));
    });
    // An empty value hides its line; a present one shows it again.
    const std::pair<QWidget *, const QString *> lines[] = {
        {ui->contactNamelab, &node.contactName()},         {ui->contactPhonelab, &node.contactPhone()},
        {ui->contactEmaillab, &node.contactEmail()},       {ui->contactHomePagelab, &node.contactHomepage()},
        {ui->contactCompanylab, &node.contactCompany()},   {ui->contactJobTitlelab, &node.contactJobtitle()},
        {ui->contactBirthdaylab, &node.contactBirthday()}, {ui->contactNoteScrollView, &node.contactNote()}};
    for (const auto &[widget, value] : lines)
        widget->setVisible(!value->isEmpty());
}

void PRResultPreviews::showFaceTwitterPreview(const PRFaceTwitterNode &node)
{
    // A file that is no picture is opened with the button instead; until the
    // picture arrives the file counts as one.
    ui->previewBtn->setVisible(true);
    ui->faceTwitterShowImageView->setVisible(false);
    ui->faceTwitterShowImageView->setPixmap(QPixmap());
    QPushButton *open = ui->previewBtn;
    QLabel *picture = ui->faceTwitterShowImageView;
    // The callback decides the final state, e.g. a video or document decodes to a null image,
    // leaving the button shown and the picture hidden; a JPEG gives the reverse.
    pictureLoader(ui->faceTwitterShowImageView)
        ->requestFile(node.faceTwitterFilePath(), QSize(360, 360), [open, picture](const QImage &image) {
            open->setVisible(image.isNull());
            picture->setVisible(!image.isNull());
            picture->setPixmap(QPixmap::fromImage(image));
        });
    setPreviewLabel(ui->faceTwitterFileNamelab, tr("Name: %1"), node.faceTwitterFileName());
    setPreviewLabel(ui->faceTwitterFileSizelab, tr("Size: %1"), node.fileSize());
}

// Two stages: the type picture is set at once, then the file's own picture replaces it only if it
// decodes; for "notes.txt" the text-type picture normally stays.
void PRResultPreviews::showFilePreview(const QString &path)
{
    // The type's picture first; the file's own when it is one.
    ui->treeFileImageView->setPixmap(fileTypeIcon(path, 128));
    QLabel *label = ui->treeFileImageView;
    pictureLoader(ui->treeFileImageView)->requestFile(path, QSize(320, 320), [label](const QImage &picture) {
        if (!picture.isNull())
            label->setPixmap(QPixmap::fromImage(picture));
    });
}

// Only CallHistory, Note, BookMark, Calender and FaceTwitter are handled; the other categories
// return with nothing changed.
void PRResultPreviews::updateFieldsVisibility(PRResultCategory category, bool empty)
{
    QList<QWidget *> fields;
    switch (category) {
    case PRResultCategory::CallHistory:
        fields = {ui->callNamelab, ui->callPhonelab, ui->callTypelab, ui->callTimelab, ui->callDatelab};
        break;
    case PRResultCategory::Note: fields = {ui->noteTitlelab, ui->noteDatelab, ui->noteScrollView}; break;
    case PRResultCategory::BookMark: fields = {ui->bookMarkTitlelab, ui->bookMarkURLlab}; break;
    case PRResultCategory::Calender:
        fields = {ui->calTitlelab, ui->calNotelab, ui->calStartDatelab, ui->calEndDatelab};
        break;
    case PRResultCategory::FaceTwitter:
        // For FaceTwitter the list holds the panel itself, so an empty category hides the whole
        // panel, not only its lines.
        fields = {ui->previewBtn, ui->faceTwitterShowView, ui->faceTwitterFileNamelab, ui->faceTwitterFileSizelab};
        break;
    default: return;
    }
    for (QWidget *w : fields)
        w->setVisible(!empty);
    if (!empty && category == PRResultCategory::FaceTwitter)
        ui->previewBtn->show();
}

// Only Message, Note, BookMark and Calender are handled; Message appears here but not in
// updateFieldsVisibility, and CallHistory and FaceTwitter only there.
void PRResultPreviews::showFilteredFields(PRResultCategory category, bool any)
{
    QList<QWidget *> fields;
    switch (category) {
    case PRResultCategory::Message:
        fields = {ui->messageNamelab, ui->messagePhonelab, ui->messageTypelab, ui->messageDatelab,
                  ui->messageScrollView};
        break;
    case PRResultCategory::Note: fields = {ui->noteTitlelab, ui->noteDatelab, ui->noteScrollView}; break;
    case PRResultCategory::BookMark: fields = {ui->bookMarkTitlelab, ui->bookMarkURLlab}; break;
    case PRResultCategory::Calender:
        fields = {ui->calTitlelab, ui->calNotelab, ui->calStartDatelab, ui->calEndDatelab};
        break;
    default: return;
    }
    for (QWidget *w : fields)
        w->setVisible(any);
}
