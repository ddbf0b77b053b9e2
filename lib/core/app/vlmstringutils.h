#ifndef VLMSTRINGUTILS_H
#define VLMSTRINGUTILS_H

#include "velm_core.h"

#include <QList>
#include <QMap>
#include <QRegExp>
#include <QString>

class QDomDocument;
class QDomElement;

/**
 * One find-and-replace rule: the text to find, the text to put in its place, and whether
 * matching is case sensitive and limited to whole words.
 */
class VELM_CORE_EXPORT VlmStringReplacement
{
  public:
    VlmStringReplacement( const QString &match, const QString &replacement, bool caseSensitive = false,
                          bool wholeWordOnly = false );

    QString match() const { return mMatch; }
    QString replacement() const { return mReplacement; }
    bool caseSensitive() const { return mCaseSensitive; }
    bool wholeWordOnly() const { return mWholeWordOnly; }

    //! Returns \a input with every match of the rule replaced.
    QString process( const QString &input ) const;

    bool operator==( const VlmStringReplacement &other ) const
    {
      return mMatch == other.mMatch && mReplacement == other.mReplacement
             && mCaseSensitive == other.mCaseSensitive && mWholeWordOnly == other.mWholeWordOnly;
    }

    //! Returns the rule encoded as a map of strings.
    QMap<QString, QString> properties() const;

    //! Builds a rule from a map written by properties().
    static VlmStringReplacement fromProperties( const QMap<QString, QString> &properties );

  private:
    QString mMatch;
    QString mReplacement;
    bool mCaseSensitive = false;
    bool mWholeWordOnly = false;
    QRegExp mRx;
};

/**
 * An ordered list of replacement rules, applied one after another.
 */
class VELM_CORE_EXPORT VlmStringReplacementCollection
{
  public:
    VlmStringReplacementCollection( const QList<VlmStringReplacement> &replacements = QList<VlmStringReplacement>() )
      : mReplacements( replacements )
    {}

    QList<VlmStringReplacement> replacements() const { return mReplacements; }
    void setReplacements( const QList<VlmStringReplacement> &replacements ) { mReplacements = replacements; }

    //! Applies the rules to \a input in list order.
    QString process( const QString &input ) const;

    //! Writes the rules as children of \a elem.
    void writeXml( QDomElement &elem, QDomDocument &doc ) const;

    //! Reads the rules from the children of \a elem.
    void readXml( const QDomElement &elem );

  private:
    QList<VlmStringReplacement> mReplacements;
};

/**
 * Text functions: capitalisation, distances, Soundex, links, encoding and wrapping.
 */
class VELM_CORE_EXPORT VlmStringUtils
{
  public:
    //! Capitalisation rules.
    enum Capitalization
    {
      MixedCase = 0,
      AllUppercase = 1,
      AllLowercase = 2,
      ForceFirstLetterToCapital = 4,
      TitleCase = 1004,
    };

    //! Applies the capitalisation rule to \a string.
    static QString capitalize( const QString &string, Capitalization capitalization );

    //! Makes \a string safe as an HTML or XML literal.
    static QString ampersandEncode( const QString &string );

    //! Minimum number of single-character insertions, deletions or substitutions.
    static int levenshteinDistance( const QString &string1, const QString &string2, bool caseSensitive = false );

    //! Longest run of characters that both strings share.
    static QString longestCommonSubstring( const QString &string1, const QString &string2, bool caseSensitive = false );

    //! Number of positions at which the strings differ; -1 when their lengths differ.
    static int hammingDistance( const QString &string1, const QString &string2, bool caseSensitive = false );

    //! Four-character Soundex code of \a string.
    static QString soundex( const QString &string );

    //! Turns web addresses and e-mail addresses in \a string into HTML links.
    static QString insertLinks( const QString &string, bool *foundLinks = nullptr );

    /**
     * Wraps \a string at \a length characters: a maximum line length when \a useMaxLineLength
     * is true, a minimum otherwise. An empty \a customDelimiter breaks at spaces.
     */
    static QString wordWrap( const QString &string, int length, bool useMaxLineLength = true,
                             const QString &customDelimiter = QString() );
};

#endif // VLMSTRINGUTILS_H
