// Renders every styled widget in every state into PNG files, on the "offscreen" platform
// unless QT_QPA_PLATFORM says otherwise, so that the looks can be reviewed without Windows.
//
// Usage: widget-gallery [OUTPUT_DIR]       (default: ./gallery)
//        widget-gallery --print-stylesheet

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

#include "ui/components/check_card.h"
#include "ui/components/download_stats.h"
#include "ui/components/glass_card.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/status_pill.h"
#include "ui/components/success_panel.h"
#include "ui/icon_loader.h"
#include "ui/resources/styles.h"

namespace vireth {
namespace {

constexpr CheckStatus ALL_STATUSES[] = {CheckStatus::WAITING, CheckStatus::OK, CheckStatus::MISSING,
                                        CheckStatus::ERROR};

// The four cards of the installer window, with the details their checks typically report.
struct CardSample {
    // The name of the picture without ".png", which render_sheet() adds.
    const char* file;
    Requirement requirement;
    // Converted with fromLatin1() later, so characters outside Latin-1 would come out wrong.
    const char* details;
};

constexpr CardSample CARD_SAMPLES[] = {
    {"check_card_architecture", Requirement::ARCHITECTURE, "AMD64"},
    {"check_card_vcruntime", Requirement::VC_RUNTIME, ""},
    {"check_card_directx", Requirement::DIRECTX, "Missing: d3dx9_43.dll, xinput1_3.dll"},
    {"check_card_game_files", Requirement::GAME_FILES, ""},
};

// The label's own sheet takes precedence over the application sheet of the window, so captions
// look the same on every picture. The parent owns the label.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #a1a1aa; font-size: 12px;"));
    return label;
}

// Builds a window carrying the application sheet, as the installer's main window does, lets
// `fill` populate its content column, and saves what it shows.
bool render_sheet(const QDir& folder, const QString& name, int width,
                  const std::function<void(QWidget*, QVBoxLayout*)>& fill) {
    // Lives on the stack: when the function returns, the window takes the content and all widgets
    // parented to it along, so each sheet starts afresh.
    QMainWindow window;
    apply_base_font(&window);
    window.setStyleSheet(get_stylesheet());
    auto* content = new QWidget(&window);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    fill(content, column);
    window.setCentralWidget(content);
    // With the width held fixed, adjustSize() below is left to fit the height to the content.
    window.setFixedWidth(width);
    window.show();
    window.adjustSize();
    // Lets the pending layout and paint events run before the picture is taken. It handles only
    // what is due now and does not wait for timers, so an animation is caught wherever it stands.
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    // save() takes the image format from the suffix of the path.
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "Wrote" : "Could not write", qPrintable(path));
    return saved;
}

// Row 0 holds the state captions and column 0 the variant names, so the buttons themselves start
// at row 1, column 1.
void fill_buttons(QWidget* content, QVBoxLayout* column) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    // No mouse moves on the offscreen platform, so there is no hover column.
    const QString states[] = {QStringLiteral("normal"), QStringLiteral("pressed"),
                              QStringLiteral("disabled")};
    for (int state = 0; state < 3; ++state) {
        grid->addWidget(caption(states[state], content), 0, state + 1);
    }
    const QString variants[] = {QStringLiteral("primary"), QStringLiteral("warning"),
                                QStringLiteral("secondary"), QStringLiteral("destructive"),
                                QStringLiteral("unknown")};
    int row = 1;
    for (const QString& variant : variants) {
        grid->addWidget(caption(variant, content), row, 0);
        for (int state = 0; state < 3; ++state) {
            auto* button = new ModernButton(QStringLiteral("Install"), variant, content);
            if (state == 1) {
                // Gives the pressed look without a mouse and without sending the button's signals.
                button->setDown(true);
            } else if (state == 2) {
                button->setEnabled(false);
            }
            grid->addWidget(button, row, state + 1);
        }
        ++row;
    }
    column->addLayout(grid);
}

void fill_pills(QWidget* content, QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->addWidget(new StatusPill(content));  // a new pill is the waiting pill
    for (const CheckStatus status : {CheckStatus::OK, CheckStatus::MISSING, CheckStatus::ERROR}) {
        auto* pill = new StatusPill(content);
        pill->set_status(status, false);
        row->addWidget(pill);
    }
    column->addLayout(row);
}

void fill_progress(QWidget* content, QVBoxLayout* column) {
    // Both ends of the range and a value between them.
    for (const int value : {0, 33, 100}) {
        column->addWidget(caption(QStringLiteral("%1%").arg(value), content));
        auto* bar = new ModernProgressBar(content);
        bar->set_value(value);
        column->addWidget(bar);
    }
    column->addWidget(caption(QStringLiteral("busy"), content));
    auto* busy = new ModernProgressBar(content);
    busy->set_indeterminate();
    column->addWidget(busy);
}

// Each sample gets a made-up clock, so the speeds shown are the same on every run however fast the
// machine is.
void fill_download_stats(QWidget* content, QVBoxLayout* column) {
    struct Figures {
        qint64 current;
        qint64 total;
        double bytes_per_second;
    };
    // The first sample has no total and a speed of zero, so it must skip the division below and
    // gets a single update at time 0.
    const Figures samples[] = {
        {0, 0, 0},
        {537'000'000, 1'073'741'824, 12.4 * 1048576},
        {104'857'600, 1'073'741'824, 850 * 1024},
        {1'500, 2'000, 300},
    };
    for (const Figures& figures : samples) {
        auto* stats = new DownloadStats(content);
        double now = 0;
        // The clock reads the local variable by reference, so setting `now` moves the time the
        // widget sees.
        stats->set_clock([&now] { return now; });
        if (figures.total > 0) {
            // Tracking begins at zero; one sample after the time this many units take.
            stats->update_stats(0, figures.total);
            // For the last sample 1500 / 300 = 5, so its second update comes five seconds after
            // the first and the average is 300 bytes a second.
            now = static_cast<double>(figures.current) / figures.bytes_per_second;
        }
        stats->update_stats(figures.current, figures.total);
        // Takes the clock away again before `now` goes out of scope; the widget lives on until the
        // window is gone, and a later call would read a dead variable.
        stats->set_clock({});
        stats->show();
        column->addWidget(stats);
    }
    auto* finished = new DownloadStats(content);
    finished->finish_download();
    finished->show();
    column->addWidget(finished);
}

void fill_cards(const CardSample& sample, QWidget* content, QVBoxLayout* column) {
    const RequirementInfo& info = requirement_info(sample.requirement);
    // A widget shows one state at a time, so every state on the sheet needs a card of its own.
    const auto new_card = [&info, content] {
        return new CheckCard(QString::fromUtf8(info.card_icon), QString::fromUtf8(info.card_title),
                             &info.card, content);
    };
    column->addWidget(new_card());
    for (const CheckStatus status : ALL_STATUSES) {
        if (status == CheckStatus::WAITING) {
            continue;  // the card above shows the waiting look it is built with
        }
        auto* card = new_card();
        // The same details go to every status, so the OK card of DirectX also carries the text
        // about missing files.
        card->set_status(status, QString::fromLatin1(sample.details));
        card->status_pill()->setGraphicsEffect(nullptr);  // the fade has not run here
        column->addWidget(card);
    }
}

void fill_glass_card(QWidget* content, QVBoxLayout* column) {
    auto* card = new GlassCard(false, content);
    // Naming the card as parent also installs the layout on it.
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(16, 16, 16, 16);
    inside->addWidget(new QLabel(QStringLiteral("System Requirements"), card));
    column->addWidget(card);
}

int render_all(const QString& output) {
    QDir folder(output);
    // Creates the folder itself with any missing parents, and succeeds when it is already there.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(output));
        return 1;
    }
    bool ok = render_sheet(folder, QStringLiteral("buttons"), 600, fill_buttons);
    // &= rather than &&, which would skip the remaining sheets after the first failure; this way
    // each one is tried and a single failure still gives exit code 1.
    ok &= render_sheet(folder, QStringLiteral("status_pills"), 460, fill_pills);
    ok &= render_sheet(folder, QStringLiteral("progress_bars"), 460, fill_progress);
    ok &= render_sheet(folder, QStringLiteral("download_stats"), 460, fill_download_stats);
    ok &= render_sheet(folder, QStringLiteral("glass_card"), 460, fill_glass_card);
    for (const CardSample& sample : CARD_SAMPLES) {
        // render_sheet() passes only the content and its column, so the lambda adds the sample. It
        // is called before render_sheet() returns, while the reference still holds.
        ok &= render_sheet(folder, QString::fromLatin1(sample.file), 520,
                           [&sample](QWidget* content, QVBoxLayout* column) {
                               fill_cards(sample, content, column);
                           });
    }
    ok &= render_sheet(folder, QStringLiteral("success_panel"), 560,
                       [](QWidget* content, QVBoxLayout* column) {
                           column->addWidget(new SuccessPanel(content));
                       });
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace vireth

int main(int argc, char** argv) {
    // Handled before QApplication exists, so printing the sheet needs no display and no platform
    // plugin.
    if (argc == 2 && QByteArray(argv[1]) == "--print-stylesheet") {
        std::fputs(vireth::get_stylesheet().toUtf8().constData(), stdout);
        return 0;
    }
    // A single argument with a leading dash is taken for a mistyped option, not a folder; a folder
    // of such a name has to be given as "./-name". Exit code 2 keeps wrong usage apart from a
    // failed rendering, which gives 1.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "Usage: widget-gallery [OUTPUT_DIR] | --print-stylesheet\n");
        return 2;
    }
    // Has to come before the QApplication below, which picks its platform while it is constructed.
    // A value set by the user stays; an empty one counts as not set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    return vireth::render_all(argc == 2 ? QString::fromLocal8Bit(argv[1])
                                        : QStringLiteral("gallery"));
}
