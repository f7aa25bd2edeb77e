// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' floors: the program's own forms, compiled by uic from the same .ui files and
// shown as the program shows them (window flags, fixed size, fonts, place), with none of the
// program's own work behind them.
//   bench_form_floor              the addition form, as the program's first window
//   bench_form_floor --voice      the same; after the map a thread loads libespeak-ng and libpulse
//                                 (dlopen, as the program does), synthesises one sentence and
//                                 plays it on the sound server
//   bench_form_floor --calc       the calculator form; a click on "7" appends a 7 to the display
//                                 (a plain label), printing both rectangles for the benchmark
//   bench_stage_floor [--voice]   (the same source, built with Qt SVG) the addition form and the
//                                 rest of what is on view at start-up, by bare Qt: the character's
//                                 art (its own SVG layers, drawn by Qt SVG) in a window cut to
//                                 its outline, its words in another, and Qt's input dialog asking
//                                 for the name in Portuguese
// "--at X,Y" puts the window elsewhere, so that it can stand beside the program. The window's title
// is the form's, after "Floor: ".
#include "ui_FrmCalcular.h"
#include "ui_frmSomar.h"

#include <QApplication>
#include <QFont>
#include <QTextStream>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#ifdef FLOOR_STAGE
#include <QBitmap>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QSvgRenderer>
#include <QTranslator>
#endif

#include <espeak-ng/speak_lib.h>
#include <pulse/simple.h>

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

void applyFractionalPointSizes(QWidget *form)
{
    QList<QWidget *> widgets{ form };
    widgets += form->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(widgets)) {
        const QVariant size = w->property("pointSizeF");
        if (!size.isValid())
            continue;
        QFont font = w->font();
        font.setPointSizeF(size.toDouble());
        w->setFont(font);
    }
}

// The least that saying one sentence takes: espeak-ng's synthesis into memory, then the PCM
// played through libpulse's simple API. Loaded with dlopen on this thread, as the program loads
// both on its voice thread.
void sayOneSentence()
{
    void *espeak = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
    void *pulse = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!espeak || !pulse)
        return;
    // The libraries' own headers give the types; the functions come from dlopen.
    auto initialize =
            reinterpret_cast<decltype(&espeak_Initialize)>(dlsym(espeak, "espeak_Initialize"));
    auto setCallback = reinterpret_cast<decltype(&espeak_SetSynthCallback)>(
            dlsym(espeak, "espeak_SetSynthCallback"));
    auto setVoice =
            reinterpret_cast<decltype(&espeak_SetVoiceByName)>(dlsym(espeak, "espeak_SetVoiceByName"));
    auto synth = reinterpret_cast<decltype(&espeak_Synth)>(dlsym(espeak, "espeak_Synth"));
    auto open = reinterpret_cast<decltype(&pa_simple_new)>(dlsym(pulse, "pa_simple_new"));
    auto write = reinterpret_cast<decltype(&pa_simple_write)>(dlsym(pulse, "pa_simple_write"));
    auto drain = reinterpret_cast<decltype(&pa_simple_drain)>(dlsym(pulse, "pa_simple_drain"));
    auto close = reinterpret_cast<decltype(&pa_simple_free)>(dlsym(pulse, "pa_simple_free"));
    if (!initialize || !setCallback || !setVoice || !synth || !open || !write || !drain || !close)
        return;
    const int rate = initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
        return;
    static std::vector<short> pcm;
    setCallback([](short *samples, int count, espeak_EVENT *) {
        if (samples)
            pcm.insert(pcm.end(), samples, samples + count);
        return 0;
    });
    setVoice("pt-br");
    const char text[] = "Olá Ana. Eu sou o Bolachim.";
    synth(text, sizeof text, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    const pa_sample_spec format{ PA_SAMPLE_S16LE, uint32_t(rate), 1 };
    int error = 0;
    pa_simple *stream = open(nullptr, "bench_form_floor", PA_STREAM_PLAYBACK, nullptr, "voice",
                             &format, nullptr, nullptr, &error);
    if (!stream)
        return;
    write(stream, pcm.data(), pcm.size() * sizeof(short), &error);
    drain(stream, &error);
    close(stream);
}

#ifdef FLOOR_STAGE
// The character as it first stands beside the form: the body, open eyes and the mouth at rest, drawn
// once by Qt SVG from the character's own layers into one picture, in a window cut to its outline.
QWidget *showCharacter(QPoint place)
{
    constexpr QSize size(150, 150);
    QImage art(size, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    for (const char *layer : { "body", "eyes-open", "mouth-rest" })
        QSvgRenderer(QStringLiteral(CHARACTER_ART "/%1.svg").arg(QLatin1String(layer)))
                .render(&p, QRectF(QPointF(0, 0), size));
    p.end();
    auto *window = new QLabel;
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowTitle(QStringLiteral("Floor: character"));
    window->setPixmap(QPixmap::fromImage(art));
    window->setGeometry(QRect(place, size));
    window->setMask(QBitmap::fromImage(art.createAlphaMask()));
    window->show();
    return window;
}

// The character's words: the sentence in the balloon's font, in a plain window above the character.
QWidget *showWords(QPoint place)
{
    auto *words = new QLabel(QStringLiteral("Qual o seu nome?"));
    words->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    words->setAttribute(Qt::WA_ShowWithoutActivating);
    words->setWindowTitle(QStringLiteral("Floor: words"));
    QFont font = words->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    words->setFont(font);
    words->setMargin(8);
    words->adjustSize();
    words->move(place);
    words->show();
    return words;
}

// What the program shows beside its first window: the character, its words, and the name asked
// for as QInputDialog::getText asks, with no prompt, in Portuguese.
void showStage(QWidget *form, std::unique_ptr<QWidget> &character, std::unique_ptr<QWidget> &words)
{
    const QPoint beside = form->frameGeometry().topRight() + QPoint(40, 150);
    character.reset(showCharacter(beside));
    words.reset(showWords(beside + QPoint(30, -65)));
    auto *name = new QInputDialog(form);
    name->setWindowTitle(QStringLiteral("Floor: name"));
    name->setLabelText(QString());
    name->setTextEchoMode(QLineEdit::Normal);
    name->setOkButtonText(QStringLiteral("OK"));
    name->setCancelButtonText(QStringLiteral("Cancelar"));
    name->setAttribute(Qt::WA_DeleteOnClose);
    name->open();
}
#endif

QPoint at(const QStringList &args, QPoint fallback)
{
    if (const qsizetype i = args.indexOf(QStringLiteral("--at")); i >= 0 && i + 1 < args.size()) {
        const QStringList xy = args[i + 1].split(QLatin1Char(','));
        if (xy.size() == 2)
            return QPoint(xy[0].toInt(), xy[1].toInt());
    }
    return fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bench_form_floor"));
#ifdef FLOOR_STAGE
    QTranslator qt;
    if (qt.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qt"),
                QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt);
#endif
    const QStringList args = QApplication::arguments();

    QWidget window;
    Ui::frmSomar somar;
    Ui::FrmCalcular calc;
    if (args.contains(QStringLiteral("--calc"))) {
        calc.setupUi(&window);
        window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        QFont keyFont = window.font();
        keyFont.setPointSizeF(8.25);
        window.setFont(keyFont);
        window.setGeometry(QRect(at(args, QPoint(140, 114)), QSize(252, 257)));
        QLabel *display = calc.Display;
        display->setText(QStringLiteral("0"));
        QObject::connect(calc.Cmd7, &QAbstractButton::clicked, display,
                         [display] { display->setText(display->text() + QLatin1Char('7')); });
        QTextStream(stdout) << "key " << calc.Cmd7->x() << ' ' << calc.Cmd7->y() << ' '
                            << calc.Cmd7->width() << ' ' << calc.Cmd7->height() << "\ndisplay "
                            << display->x() << ' ' << display->y() << ' ' << display->width() << ' '
                            << display->height() << Qt::endl;
    } else {
        somar.setupUi(&window);
        applyFractionalPointSizes(&window);
        window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        window.setFixedSize(window.size());
        window.setGeometry(QRect(at(args, QPoint(127, 102)), window.size()));
    }
    // Told apart from the program's own windows by the benchmarks, which look for them by title.
    window.setWindowTitle(QStringLiteral("Floor: ") + window.windowTitle());
    window.show();
    std::thread voice;
    if (args.contains(QStringLiteral("--voice")))
        QTimer::singleShot(0, &app, [&voice] { voice = std::thread(sayOneSentence); });
#ifdef FLOOR_STAGE
    std::unique_ptr<QWidget> character, words;
    QTimer::singleShot(0, &window, [&] { showStage(&window, character, words); });
#endif
    const int status = QApplication::exec();
    if (voice.joinable())
        voice.join();
    return status;
}
