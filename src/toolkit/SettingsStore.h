// SettingsStore: the per-user settings, section "Settings" of the program's
// INI file. Keys match without regard to case ("Mainleft" written and "MainLeft"
// read are one entry); numbers are decimal text, Booleans "True"/"False".
#pragma once

#include <QString>

class QSettings;

class SettingsStore
{
public:
    // Uses `settings` (not owned) for every value; tests hand in an INI file.
    explicit SettingsStore(QSettings& settings);

    // The stored text, or `defaultValue` when the key is missing.
    QString get(const QString& key, const QString& defaultValue) const;
    // Creates or replaces the value (under the given spelling of the key) and
    // writes it out; false when the store could not be written.
    bool save(const QString& key, const QString& value);

    // Typed reads: a missing key or a stored value that is not what the key
    // holds ("abc" for a number, "vielleicht" for a Boolean) gives the default.
    double getNumber(const QString& key, double defaultValue) const;
    bool getBool(const QString& key, bool defaultValue) const;

    bool saveNumber(const QString& key, double value);
    bool saveBool(const QString& key, bool value) { return save(key, value ? "True" : "False"); }

    // The text of a Boolean and the parse of one: "True"/"False" in any case,
    // and the classic "-1"/"0"; anything else is no Boolean.
    static bool parseBool(const QString& text, bool* ok);
    static bool parseNumber(const QString& text, double* value);

    // A settings file with damaged lines is read for what is good in it, but
    // QSettings never writes such a file again. Rewrites it with the good values
    // (the damaged file is kept beside it as "<name>.defekt"); true when it did.
    static bool repairFile(const QString& path);

private:
    QString storedKey(const QString& key) const; // the key as spelled in the file, or empty

    QSettings& m_settings;
};
