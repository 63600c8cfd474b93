// The settings read at start-up: the parse functions on arbitrary text, and an
// INI file made of the input read through SettingsStore as the main window
// does (placement numbers, claim-number fields, last folder). A value that is
// bad gives its default; saving a key and reading it back gives the value.
// fuzz-sources: src/toolkit/SettingsStore.cpp
// fuzz-seeds: tests/data/robustness/settings
#include "toolkit/SettingsStore.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

const char* const Keys[] = {"MainLeft", "Mainleft", "MainTop", "MainWidth", "MainHeight", "LastPath",
                            "bolSNR",   "SNR",      "bolDate", "Trennzeichen"};

void checkParse(const QString& text)
{
    double v = 12345.0;
    if (SettingsStore::parseNumber(text, &v)) {
        if (!std::isfinite(v))
            std::abort();
    } else if (v != 12345.0) {
        std::abort(); // a failed parse leaves the value alone
    }
    bool ok = true;
    const bool b = SettingsStore::parseBool(text, &ok);
    if (!ok && b)
        std::abort();
}

} // namespace

// The program reads its settings with a GUI application running: values
// written as "@Variant(...)" may hold pictures, which need one.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkParse(QString::fromUtf8(bytes));
    checkParse(QString::fromLatin1(bytes));

    static const QString path = QDir::tempPath() + QString("/pictavon-fuzz-settings-%1.ini").arg(getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(bytes);
    }
    {
        QSettings ini(path, QSettings::IniFormat);
        SettingsStore store(ini);
        for (const char* key : Keys) {
            const QString k = QString::fromLatin1(key);
            (void)store.get(k, "default");
            const double n = store.getNumber(k, 42);
            if (!std::isfinite(n))
                std::abort();
            (void)store.getBool(k, true);
            (void)store.get(k.toLower(), "");
        }
        // Saving a key and reading it under another spelling gives the value.
        if (ini.status() == QSettings::NoError && ini.isWritable()) {
            if (store.save("Mainleft", "1234")) {
                if (store.get("MAINLEFT", "x") != "1234" || store.getNumber("MainLeft", 0) != 1234)
                    std::abort();
            }
            if (store.saveBool("bolSNR", true) && !store.getBool("BOLSNR", false))
                std::abort();
            const QString odd = QString::fromUtf8(bytes.left(64));
            if (store.save("SNR", odd) && store.get("snr", "x") != odd)
                std::abort();
        }
    }
    QFile::remove(path);
    return 0;
}
