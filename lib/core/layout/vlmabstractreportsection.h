#ifndef VLMABSTRACTREPORTSECTION_H
#define VLMABSTRACTREPORTSECTION_H

#include "velm_core.h"
#include "vlmabstractlayoutiterator.h"
#include "vlmfeature.h"

#include <QDomDocument>
#include <QDomElement>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class VlmLayout;
class VlmProject;
class VlmReadWriteContext;
class VlmVectorLayer;

/**
 * The state of one step of a report iteration: the current feature and layer, and the
 * field values that the enclosing field-group sections have fixed.
 */
class VELM_CORE_EXPORT VlmReportSectionContext
{
  public:
    VlmFeature feature;
    VlmVectorLayer *currentLayer = nullptr;
    QVariantMap fieldFilters;
};

/**
 * A section of a report: an optional header and footer layout around a body, which is made of
 * the section's own body layouts (in sub-classes) and its ordered child sections.
 *
 * Iterating a section gives, in order, its header, then for every body step the body layout
 * followed by every layout of its children, then its footer.
 */
class VELM_CORE_EXPORT VlmAbstractReportSection : public VlmAbstractLayoutIterator
{
  public:
    enum SubSection
    {
      Header = 0,
      Body,
      Children,
      Footer,
      End,
    };

    //! A section attached to \a parentSection, which does not take it.
    explicit VlmAbstractReportSection( VlmAbstractReportSection *parentSection = nullptr );
    ~VlmAbstractReportSection() override;

    VlmAbstractReportSection( const VlmAbstractReportSection &other ) = delete;
    VlmAbstractReportSection &operator=( const VlmAbstractReportSection &other ) = delete;

    virtual QString type() const = 0;
    virtual QString description() const = 0;
    virtual QIcon icon() const = 0;
    //! A copy of the section and its children; the caller owns it.
    virtual VlmAbstractReportSection *clone() const = 0;

    //! The project of the report that the section belongs to.
    virtual VlmProject *project();

    // iterator
    VlmLayout *layout() override;
    bool beginRender() override;
    bool endRender() override;
    int count() override { return -1; }
    bool next() override;
    QString filePath( const QString &baseFilePath, const QString &extension ) override;

    //! Makes the section ready for a new iteration.
    virtual void reset();
    //! Called before the header is used; true to include it.
    virtual bool prepareHeader();
    //! Called before the footer is used; true to include it.
    virtual bool prepareFooter();
    /**
     * The next body layout (null when this step has none). \a ok is set to false when no body
     * step remains.
     */
    virtual VlmLayout *nextBody( bool &ok ) { ok = false; return nullptr; }
    virtual void reloadSettings();

    bool headerEnabled() const { return mHeaderEnabled; }
    void setHeaderEnabled( bool enabled ) { mHeaderEnabled = enabled; }
    VlmLayout *header() { return mHeader.get(); }
    //! Makes \a header the section's header, which takes it; the previous one is deleted.
    void setHeader( VlmLayout *header );

    bool footerEnabled() const { return mFooterEnabled; }
    void setFooterEnabled( bool enabled ) { mFooterEnabled = enabled; }
    VlmLayout *footer() { return mFooter.get(); }
    void setFooter( VlmLayout *footer );

    VlmAbstractReportSection *parentSection() { return mParent; }
    //! Position in the parent's children, 0 without a parent.
    int row() const;

    int childCount() const { return mChildren.count(); }
    QList<VlmAbstractReportSection *> childSections() const { return mChildren; }
    //! The child at \a index, null when the index is out of range.
    VlmAbstractReportSection *childSection( int index );
    //! Adds \a section (the section takes it) at the end.
    void appendChild( VlmAbstractReportSection *section );
    //! Inserts \a section at \a index, clamped into the child list.
    void insertChild( int index, VlmAbstractReportSection *section );
    //! True when \a section is this section or one of its parents (it cannot become a child).
    bool isAncestorOrSelf( const VlmAbstractReportSection *section ) const;
    //! Removes and deletes a child; nothing happens for a section that is no child.
    void removeChild( VlmAbstractReportSection *section );
    //! Removes and deletes the child at \a index; nothing happens for an index out of range.
    void removeChildAt( int index );

    void setContext( const VlmReportSectionContext &context );
    VlmReportSectionContext context() const { return mContext; }

    //! Writes the section as a "Section" element below \a parentElement.
    bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const;
    bool readXml( const QDomElement &sectionElement, const QDomDocument &document, const VlmReadWriteContext &context );

    //! A new section of \a type (from type()), or null for an unknown type.
    static VlmAbstractReportSection *createSection( const QString &type, VlmAbstractReportSection *parent = nullptr );

  protected:
    virtual void setParentSection( VlmAbstractReportSection *parent ) { mParent = parent; }
    //! Copies the header, footer, switches and children's copies to \a destination.
    void copyCommonProperties( VlmAbstractReportSection *destination ) const;
    virtual bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const;
    virtual bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context );

    //! Context handed to the children for the current body step.
    VlmReportSectionContext mChildContext;
    //! Whether the children run after the current body step.
    bool mRunChildren = true;
    //! Whether the children run once when the section gives no body step at all.
    bool mChildrenWithoutBody = true;

  private:
    //! Feature and layer of \a context set on a layout about to be used.
    void prepareLayout( VlmLayout *layout, const VlmReportSectionContext &context );

    VlmAbstractReportSection *mParent = nullptr;
    QList<VlmAbstractReportSection *> mChildren;
    bool mHeaderEnabled = false;
    bool mFooterEnabled = false;
    std::unique_ptr<VlmLayout> mHeader;
    std::unique_ptr<VlmLayout> mFooter;
    VlmReportSectionContext mContext;

    SubSection mNextSection = Header;
    int mNextChild = 0;
    bool mChildStarted = false;
    bool mBodyStepped = false;
    bool mBodiesDone = false;
    QPointer<VlmLayout> mCurrentLayout;
    int mStep = 0;
};

#endif // VLMABSTRACTREPORTSECTION_H
