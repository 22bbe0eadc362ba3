/*
 * Builds the fixed-size About dialog: a logo, the product name, version and build date, a
 * clickable web link, a contact line and credits. The labels are first created with design texts
 * and laid out. The saved form position is then loaded, and finally the name, version and build
 * date are replaced with the product constants. The link label acts like a button through
 * eventFilter: a mouse release, Return, Enter or Space calls Label4Click, which opens the address
 * and recolours the link.
 */
#include "editors/About.h"

#include "ui/FormPosition.h"
#include "platform/ProductInfo.h"
#include "editors/EditorWidgets.h"
#include "platform/Artwork.h"
#include "platform/OpenUrl.h"
#include "store/Helpers.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Each text label uses Arial at 13 pixels and gets the given object name.
QLabel* Text(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f("Arial");
    f.setPixelSize(13);
    l->setFont(f);
    return l;
}

void SetLinkColour(QLabel* link, const QColor& colour) {
    // This replaces the label's whole style sheet, so colour and underline are always set
    // together.
    link->setStyleSheet(QString("color: %1; text-decoration: underline;").arg(colour.name()));
}
} // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "frmAbout", "About", 412, 332);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    imgLogo->setFixedHeight(94);
    imgLogo->setScaledContents(true);
    imgLogo->setStyleSheet("background: black;");
    // If the logo is missing or cannot be read, the label keeps its black background at its fixed
    // height of 94.
    const QImage logo = LoadJpeg(pblAppPath("FormsDesignPosition/Logo.jpg"));
    if (!logo.isNull())
        imgLogo->setPixmap(QPixmap::fromImage(logo));
    imgLogo->setAccessibleName("Logo");

    // Design texts; creation below replaces the ones that carry the release.
    lblAppName = new QLabel("Cuelark", this);
    lblAppName->setObjectName("lblAppName");
    QFont title("Arial");
    title.setPixelSize(27);
    title.setBold(true);
    lblAppName->setFont(title);
    lblAppName->setStyleSheet("color: olive;");
    lblVersion = Text("V1.1", "lblVersion", this);
    lblBuildDate = Text("Build Dec 12,2010", "lblBuildDate", this);
    Label4 = Text(ProductWebsite, "Label4", this);
    Label4->setCursor(Qt::PointingHandCursor);
    // A QLabel takes no focus by default; StrongFocus lets Tab reach the link so the key handling
    // in eventFilter can run.
    Label4->setFocusPolicy(Qt::StrongFocus);
    Label4->setAccessibleDescription("Opens the web site");
    SetLinkColour(Label4, QColor(0, 0, 255));
    // The dialog filters the label's events, because a QLabel has no click signal.
    Label4->installEventFilter(this);
    lblContact = Text(ProductContact, "lblContact", this);
    // The contact can be selected with the mouse so that it can be copied.
    lblContact->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCredits = Text(ProductCredits, "lblCredits", this);
    lblCredits->setWordWrap(true);
    lblCredits->setMinimumWidth(345);

    // Each caption is its value's buddy: a screen reader reads the version,
    // the address and the contact under their captions.
    auto caption = [this](const QString& text, const char* name, QLabel* value) {
        QLabel* l = Text(text, name, this);
        l->setBuddy(value);
        return l;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(caption("Version:", "Label1", lblVersion), 0, 0);
    auto* version = new QHBoxLayout;
    version->addWidget(lblVersion);
    version->addSpacing(12);
    version->addWidget(lblBuildDate);
    version->addStretch(1);
    grid->addLayout(version, 0, 1);
    grid->addWidget(caption("Website:", "Label2", Label4), 1, 0);
    grid->addWidget(Label4, 1, 1);
    grid->addWidget(caption("Contact:", "Label3", lblContact), 2, 0);
    grid->addWidget(lblContact, 2, 1);
    // Only the value column stretches, so the captions keep their natural width.
    grid->setColumnStretch(1, 1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 8, 24, 16);
    body->addWidget(lblAppName);
    body->addLayout(grid);
    body->addSpacing(8);
    body->addWidget(lblCredits);
    body->addStretch(1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(imgLogo);
    v->addLayout(body, 1);

    pblLoadFormPosition(this);
    // These texts are set last, after the layout and the form position, and they replace the
    // design texts.
    lblAppName->setText(ProductName);
    lblVersion->setText(ProductVersion);
    lblBuildDate->setText(ProductBuildDate);
}

void TfrmAbout::Label4Click() {
    // The address opened is the label's current text.
    OpenUrl(Label4->text());
    // Visited: it keeps this colour until the window closes.
    SetLinkColour(Label4, QColor(128, 64, 0));
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label4) {
        // A release of any mouse button counts as a click, and returning true stops the label from
        // handling it again.
        if (event->type() == QEvent::MouseButtonRelease) {
            Label4Click();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Only these three keys activate the link; all other keys pass on.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                Label4Click();
                return true;
            }
        }
    }
    // Events on other objects, and unhandled events on the link, go to the base class.
    return QDialog::eventFilter(watched, event);
}
