// SettingsStore over QSettings, matching keys without regard to case.
#include "app/SettingsStore.h"

#include <QSettings>
#include <cmath>

static const char* const Section = "Settings";

SettingsStore::SettingsStore(QSettings& settings) : m_settings(settings) {}

// Returns the key as the file spells it: the exact spelling if present, else the first one equal
// without regard to case, else empty. For example, "MainLeft" finds a stored "mainleft".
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
    if (v.typeId() == QMetaType::QStringList) // an unquoted comma in the file
        return v.toStringList().join(", ");
    return v.toString();
}

bool SettingsStore::save(const QString& key, const QString& value)
{
    // Nothing is written when the file was already unreadable or is read-only.
    if (m_settings.status() != QSettings::NoError || !m_settings.isWritable())
        return false;
    // One entry per key whatever its spelling: drop every other spelling first,
    // also when the file holds this spelling and another one side by side.
    m_settings.beginGroup(Section);
    const QStringList keys = m_settings.childKeys();
    m_settings.endGroup();
    for (const QString& k : keys) {
        // For example, with "Mainleft" and "MAINLEFT" in the file, saving "MainLeft" removes both
        // and then writes "MainLeft".
        if (k != key && k.compare(key, Qt::CaseInsensitive) == 0)
            m_settings.remove(QString(Section) + "/" + k);
    }
    m_settings.setValue(QString(Section) + "/" + key, value);
    // Only after sync does the status show whether writing to the disk failed.
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

bool SettingsStore::parseBool(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    *ok = true;
    // Also accepts "-1" and "0" as true and false; any other text sets `ok` to false.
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
    // Text that is not a number, and NaN or infinity, leave `value` unchanged.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

double SettingsStore::getNumber(const QString& key, double defaultValue) const
{
    double v = defaultValue;
    // A missing key returns the default as text, so it parses back to the default; unreadable text
    // also gives the default.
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
    // Whole numbers are written without decimals and others with two: 13250 gives "13250" and 12.5
    // gives "12.50".
    return save(key, QString::number(value, 'f', std::floor(value) == value ? 0 : 2));
}
