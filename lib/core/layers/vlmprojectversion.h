#ifndef VLMPROJECTVERSION_H
#define VLMPROJECTVERSION_H

#include "velm_core.h"

#include <QString>

/**
 * The version of the software that wrote a project file: three numbers and an optional
 * release name.
 *
 * The text form is "major.minor.sub", followed by "-name" when there is a release name
 * ("0.1.0", "0.1.0-Aare"). Versions are ordered and compared by their numbers; the release
 * name is a label and takes no part in comparisons.
 */
class VELM_CORE_EXPORT VlmProjectVersion
{
  public:

    //! Creates a new NULL version.
    VlmProjectVersion() = default;

    //! Creates the version \a major.\a minor.\a sub with the release \a name.
    VlmProjectVersion( int major, int minor, int sub, const QString &name = QString() );

    /**
     * Parses a version from its text form: up to three numbers separated by ".", optionally
     * followed by "-" and a release name. Missing or unreadable numbers count as 0.
     */
    VlmProjectVersion( const QString &string );

    int majorVersion() const { return mMajor; }
    int minorVersion() const { return mMinor; }
    int subVersion() const { return mSub; }

    //! The release name.
    QString name() const { return mName; }

    //! Returns true if this is a NULL project version (all three numbers 0).
    bool isNull() const;

    //! The text form of the version.
    QString text() const;

    bool operator==( const VlmProjectVersion &other ) const;
    bool operator!=( const VlmProjectVersion &other ) const;
    bool operator>=( const VlmProjectVersion &other ) const;
    bool operator>( const VlmProjectVersion &other ) const;

  private:
    int mMajor = 0;
    int mMinor = 0;
    int mSub = 0;
    QString mName;

    int compare( const VlmProjectVersion &other ) const;
};

#endif // VLMPROJECTVERSION_H
