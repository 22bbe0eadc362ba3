/*
 * Puts a TBusMonitorModel over BusTraffic() behind a case-insensitive QSortFilterProxyModel, and
 * the table, the row counts and the export all read the proxy, so they see only the rows that pass
 * the filter. The Pause button sets the model's paused state, and the proxy's rowsInserted signal
 * calls FollowNewRows, which scrolls to the end only when the user was already near it. Open keeps
 * one window in a static QPointer and makes a new one only if that window has been destroyed.
 * ExportCommand asks for a path and passes it to ExportCsv, which reports failure as text rather
 * than by throwing.
 */
#include "ui/BusMonitor.h"

#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "ui/BusMonitorModel.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Quotes a field only when it holds a comma, a double quote or a newline, and doubles any quote
// inside it: a"b is written as "a""b".
QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

TfrmBusMonitor::TfrmBusMonitor(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmBusMonitor");
    setWindowTitle("Bus Monitor");
    // Closing only hides the window, so the pointer kept by Open stays valid and the rows and
    // filter text are still there when it is opened again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    model_ = new TBusMonitorModel(BusTraffic(), this);
    filter_ = new QSortFilterProxyModel(this);
    filter_->setSourceModel(model_);
    // A key column of -1 lets a row pass when any of its columns contains the filter text.
    filter_->setFilterKeyColumn(-1); // any column
    filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);

    auto* filterLabel = new QLabel("&Filter:", this);
    filterEdit_ = new QLineEdit(this);
    filterEdit_->setObjectName("edtFilter");
    filterEdit_->setClearButtonEnabled(true);
    filterLabel->setBuddy(filterEdit_);
    // The filter text is matched literally, not as a wildcard or regular expression.
    connect(filterEdit_, &QLineEdit::textChanged, filter_,
            &QSortFilterProxyModel::setFilterFixedString);

    pauseButton_ = new QPushButton("&Pause", this);
    pauseButton_->setObjectName("btnPause");
    pauseButton_->setCheckable(true);
    // The model is unpaused before FollowNewRows runs, because FollowNewRows does nothing while
    // Paused() is true; unpausing also makes the model take in the frames that arrived during the
    // pause.
    connect(pauseButton_, &QPushButton::toggled, this, [this](bool paused) {
        model_->SetPaused(paused);
        if (!paused)
            FollowNewRows();
    });
    auto* clearButton = new QPushButton("&Clear", this);
    clearButton->setObjectName("btnClear");
    // Only the model's rows are emptied; the recording keeps its frames.
    connect(clearButton, &QPushButton::clicked, model_, &TBusMonitorModel::Clear);
    auto* exportButton = new QPushButton("&Export CSV...", this);
    exportButton->setObjectName("btnExport");
    connect(exportButton, &QPushButton::clicked, this, &TfrmBusMonitor::ExportCommand);

    auto* bar = new QHBoxLayout;
    bar->addWidget(filterLabel);
    bar->addWidget(filterEdit_, 1);
    bar->addWidget(pauseButton_);
    bar->addWidget(clearButton);
    bar->addWidget(exportButton);

    table_ = new QTableView(this);
    table_->setObjectName("tblFrames");
    table_->setAccessibleName("Datagrams");
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // Rows of one line: the view need not measure each of 10,000 rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Six pixels of padding over the font height; with Fixed mode every row has this height.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    QHeaderView* header = table_->horizontalHeader();
    const QFontMetrics fm = table_->fontMetrics();
    // Each column is made as wide as a sample of its longest expected text, plus 16 pixels of
    // margin.
    const auto fit = [&](int column, const QString& sample) {
        table_->setColumnWidth(column, fm.horizontalAdvance(sample) + 16);
    };
    fit(TBusMonitorModel::Time, "00:00:00.000");
    fit(TBusMonitorModel::Direction, "Received");
    fit(TBusMonitorModel::From, "255/255 (255.255.255.255)");
    fit(TBusMonitorModel::To, "255/255");
    fit(TBusMonitorModel::Command, "0x0000 Scene control, all areas");
    fit(TBusMonitorModel::Data, "00 00 00 00 00 00");
    // The last column, Result, takes whatever width is left.
    header->setStretchLastSection(true);
    // Connected to the proxy, so only new rows that pass the filter trigger a scroll.
    connect(filter_, &QAbstractItemModel::rowsInserted, this, &TfrmBusMonitor::FollowNewRows);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(table_, 1);
    setTabOrder(filterEdit_, pauseButton_);
    setTabOrder(pauseButton_, clearButton);
    setTabOrder(clearButton, exportButton);
    setTabOrder(exportButton, table_);

    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // About 150 average characters wide and 30 text lines high.
    resize(fm.horizontalAdvance(QLatin1Char('x')) * 150, fm.height() * 30);
}

TfrmBusMonitor::~TfrmBusMonitor() = default;

TfrmBusMonitor* TfrmBusMonitor::Open(QWidget* owner) {
    // A QPointer becomes null once its window is destroyed, so the next call then makes a new
    // window.
    static QPointer<TfrmBusMonitor> monitor;
    if (!monitor)
        monitor = new TfrmBusMonitor(owner);
    monitor->show();
    monitor->raise();
    monitor->activateWindow();
    return monitor;
}

void TfrmBusMonitor::FollowNewRows() {
    // Only when the last row was in view: someone reading older rows keeps
    // their place.
    QScrollBar* bar = table_->verticalScrollBar();
    // The view counts as being at the end when the scrollbar is within two default row heights of
    // its maximum.
    if (!model_->Paused() && bar->value() >= bar->maximum() - table_->verticalHeader()->defaultSectionSize() * 2)
        table_->scrollToBottom();
}

QString TfrmBusMonitor::ExportCsv(const QString& path) const {
    // QSaveFile writes to a temporary file and replaces the file at path only on commit, so a
    // failed export leaves any earlier file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return file.errorString();
    QStringList line;
    for (int c = 0; c < TBusMonitorModel::ColumnCount; ++c)
        line << CsvField(filter_->headerData(c, Qt::Horizontal).toString());
    file.write((line.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
    // Rows are read from the proxy in its order, so the file holds exactly the filtered rows the
    // table shows.
    for (int r = 0; r < filter_->rowCount(); ++r) {
        line.clear();
        for (int c = 0; c < TBusMonitorModel::ColumnCount; ++c)
            line << CsvField(filter_->index(r, c).data().toString());
        file.write((line.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

void TfrmBusMonitor::ExportCommand() {
    // The suggested name holds the local date and time to the second.
    const QString suggested =
        "bus-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + ".csv";
    const QString path =
        GetSaveFilePath(this, "Export CSV", "CSV files (*.csv);;All files (*)", suggested);
    // An empty path ends the command without a message or a log entry.
    if (path.isEmpty())
        return;
    const QString error = ExportCsv(path);
    if (!error.isEmpty()) {
        qCWarning(lcBus, "Cannot export the bus monitor to %s: %s", qPrintable(path),
                  qPrintable(error));
        ShowMessageBox(MsgKind::Error, this, QString(),
                       QStringLiteral("Cannot write %1: %2").arg(path, error));
        return;
    }
    qCInfo(lcBus, "Bus monitor exported to %s (%d rows)", qPrintable(path), filter_->rowCount());
}
