#ifndef VLMPAGESIZEREGISTRY_H
#define VLMPAGESIZEREGISTRY_H

#include "velm_core.h"
#include "vlmlayoutsize.h"

#include <QList>
#include <QString>

/**
 * A named page size for layouts: a name ("A4"), a size with its unit and a display name.
 */
class VELM_CORE_EXPORT VlmPageSize
{
  public:
    VlmPageSize();
    VlmPageSize( const QString &name, const VlmLayoutSize &size, const QString &displayName = QString() );
    explicit VlmPageSize( const VlmLayoutSize &size );

    QString name;
    VlmLayoutSize size;
    QString displayName;

    //! Equal when name and size are equal.
    bool operator==( const VlmPageSize &other ) const;
    bool operator!=( const VlmPageSize &other ) const;
};

/**
 * A registry of known page sizes. A new registry holds the ISO A and B series, the North
 * American sizes and the ANSI and architectural sizes, all in portrait orientation.
 */
class VELM_CORE_EXPORT VlmPageSizeRegistry
{
  public:
    VlmPageSizeRegistry();

    //! Adds a copy of \a size to the registry.
    void add( const VlmPageSize &size );

    //! The page sizes of the registry.
    QList<VlmPageSize> entries() const;

    //! The page sizes whose name matches \a name, case-insensitively.
    QList<VlmPageSize> find( const QString &name ) const;

    /**
     * The name of the page size that matches \a size (in either orientation, within 0.01 mm),
     * or an empty string.
     */
    QString find( const VlmLayoutSize &size ) const;

    /**
     * Decodes \a string, the name of a preset page size, into \a size; true when the string
     * names a known page size.
     */
    bool decodePageSize( const QString &string, VlmPageSize &size );

  private:
    QList<VlmPageSize> mPageSizes;
};

#endif // VLMPAGESIZEREGISTRY_H
