// SettingsStore over QSettings, matching keys without regard to case.
#include "toolkit/SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>

static const char* const Section = "Settings";

SettingsStore::SettingsStore(QSettings& settings) : m_settings(settings) {}

// The exact spelling wins over a case-insensitive match, so with "MainLeft" and "Mainleft" both
// stored, asking for "Mainleft" gets that entry; otherwise the first case-insensitive match in
// childKeys order is used.
QString SettingsStore::storedKey(const QString& key) const
{
    m_settings.beginGroup(Section);
    const QStringList keys = m_settings.childKeys();
    m_settings.endGroup();
    if (keys.contains(key))
        return key;
    for (const QString& k : keys) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return k;
    }
    return {};
}

QString SettingsStore::get(const QString& key, const QString& defaultValue) const
{
    const QString k = storedKey(key);
    if (k.isEmpty())
        return defaultValue;
    const QVariant v = m_settings.value(QString(Section) + "/" + k);
    // The parts come back joined by a comma and a space, so the caller still gets one string.
    if (v.typeId() == QMetaType::QStringList) // an unquoted comma in the file
        return v.toStringList().join(", ");
    return v.toString();
}

bool SettingsStore::save(const QString& key, const QString& value)
{
    // Fails before touching anything when the file could not be read cleanly or cannot be written.
    if (m_settings.status() != QSettings::NoError || !m_settings.isWritable())
        return false;
    // One entry per key whatever its spelling: drop every other spelling first,
    // also when the file holds this spelling and another one side by side.
    m_settings.beginGroup(Section);
    const QStringList keys = m_settings.childKeys();
    m_settings.endGroup();
    for (const QString& k : keys) {
        if (k != key && k.compare(key, Qt::CaseInsensitive) == 0)
            m_settings.remove(QString(Section) + "/" + k);
    }
    m_settings.setValue(QString(Section) + "/" + key, value);
    // Writing now makes the returned status reflect this write.
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

bool SettingsStore::parseBool(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    *ok = true;
    // "-1" and "0" are the classic Boolean values; *ok stays true only for these forms.
    if (t.compare("True", Qt::CaseInsensitive) == 0 || t == "-1")
        return true;
    if (t.compare("False", Qt::CaseInsensitive) == 0 || t == "0")
        return false;
    *ok = false;
    return false;
}

bool SettingsStore::parseNumber(const QString& text, double* value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Text that is no number, and infinite or NaN results, leave *value unchanged.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

double SettingsStore::getNumber(const QString& key, double defaultValue) const
{
    double v = defaultValue;
    // The default goes through get() as text, so a missing key parses back to it.
    return parseNumber(get(key, QString::number(defaultValue)), &v) ? v : defaultValue;
}

bool SettingsStore::getBool(const QString& key, bool defaultValue) const
{
    bool ok = false;
    const bool v = parseBool(get(key, defaultValue ? "True" : "False"), &ok);
    return ok ? v : defaultValue;
}

bool SettingsStore::saveNumber(const QString& key, double value)
{
    // Whole numbers are written without decimals (3 -> "3"), others with two (2.5 -> "2.50").
    return save(key, QString::number(value, 'f', std::floor(value) == value ? 0 : 2));
}

bool SettingsStore::repairFile(const QString& path)
{
    // QSettings caches what it read of a file, format error included, so the
    // file is judged from a fresh copy.
    QTemporaryDir scratch;
    // The copy lives in a scratch directory that is removed when `scratch` goes out of scope.
    const QString copy = scratch.filePath("probe.ini");
    if (!scratch.isValid() || !QFile::copy(path, copy))
        return false;
    QMap<QString, QVariant> good;
    {
        QSettings probe(copy, QSettings::IniFormat);
        // A file read without a format error is left as it is.
        if (probe.status() != QSettings::FormatError)
            return false;
        for (const QString& key : probe.allKeys())
            good.insert(key, probe.value(key));
    }
    const QString damaged = path + ".defekt";
    const QString clean = path + ".neu";
    // A leftover from an earlier attempt would otherwise have the good values written on top of
    // what it holds.
    QFile::remove(clean);
    // With no good values, no new file is written; the damaged file is only moved aside, which
    // leaves no file at `path`.
    if (!good.isEmpty()) {
        QSettings out(clean, QSettings::IniFormat);
        for (auto it = good.cbegin(); it != good.cend(); ++it)
            out.setValue(it.key(), it.value());
        out.sync();
        if (out.status() != QSettings::NoError)
            return false;
    }
    // QFile::rename does not replace an existing file, so an older "<name>.defekt" is removed
    // first.
    QFile::remove(damaged);
    if (!QFile::rename(path, damaged))
        return false;
    return good.isEmpty() || QFile::rename(clean, path);
}
