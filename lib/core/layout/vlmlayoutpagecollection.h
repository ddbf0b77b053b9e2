#ifndef VLMLAYOUTPAGECOLLECTION_H
#define VLMLAYOUTPAGECOLLECTION_H

#include "velm_core.h"
#include "vlmlayoutpoint.h"
#include "vlmlayoutserializableobject.h"
#include "vlmmargins.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <memory>

class VlmFillSymbol;
class VlmLayout;
class VlmLayoutGuideCollection;
class VlmLayoutItem;
class VlmLayoutItemPage;

/**
 * The pages of a layout, in page order: it places them in the layout, answers which page a
 * position falls on, keeps the fill symbol with which every page is drawn and holds the
 * layout's guide collection.
 */
class VELM_CORE_EXPORT VlmLayoutPageCollection : public QObject, public VlmLayoutSerializableObject
{
    Q_OBJECT

  public:
    //! The pages of \a layout, which becomes the collection's parent.
    explicit VlmLayoutPageCollection( VlmLayout *layout );
    ~VlmLayoutPageCollection() override;

    QList<VlmLayoutItemPage *> pages();
    int pageCount() const;
    VlmLayoutItemPage *page( int pageNumber );
    const VlmLayoutItemPage *page( int pageNumber ) const;
    int pageNumber( VlmLayoutItemPage *page ) const;

    QList<VlmLayoutItemPage *> visiblePages( const QRectF &region ) const;
    QList<int> visiblePageNumbers( const QRectF &region ) const;

    bool pageIsEmpty( int page ) const;
    QList<VlmLayoutItem *> itemsOnPage( int page ) const;
    bool shouldExportPage( int page ) const;

    //! Appends \a page after every existing page; the collection takes it.
    void addPage( VlmLayoutItemPage *page );
    //! Adds a page with the size of the last page and returns it (the collection owns it).
    VlmLayoutItemPage *extendByNewPage();
    //! Inserts \a page before page number \a beforePage; the collection takes it.
    void insertPage( VlmLayoutItemPage *page, int beforePage );
    void deletePage( int pageNumber );
    void deletePage( VlmLayoutItemPage *page );
    //! Removes every page.
    void clear();
    //! Takes \a page out of the collection and returns it; the caller owns it.
    VlmLayoutItemPage *takePage( VlmLayoutItemPage *page );

    //! The collection keeps a copy of \a symbol.
    void setPageStyleSymbol( VlmFillSymbol *symbol );
    VlmFillSymbol *pageStyleSymbol() const { return mPageStyleSymbol.get(); }

    void beginPageSizeChange();
    void endPageSizeChange();

    //! Places the pages one below the other.
    void reflow();

    double maximumPageWidth() const;
    QSizeF maximumPageSize() const;
    bool hasUniformPageSizes() const;

    int pageNumberForPoint( QPointF point ) const;
    VlmLayoutItemPage *pageAtPoint( QPointF point ) const;
    QPointF pagePositionToLayoutPosition( int page, const VlmLayoutPoint &position ) const;
    VlmLayoutPoint pagePositionToAbsolute( int page, const VlmLayoutPoint &position ) const;
    QPointF positionOnPage( QPointF point ) const;
    int predictPageNumberForPoint( QPointF point ) const;

    double spaceBetweenPages() const;
    double pageShadowWidth() const;

    //! Reduces the layout to one page just large enough for its items and the margins.
    void resizeToContents( const VlmMargins &margins, VlmUnitTypes::LayoutUnit marginUnits );

    QString stringType() const override { return QStringLiteral( "LayoutPageCollection" ); }
    VlmLayout *layout() override;
    bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readXml( const QDomElement &collectionElement, const QDomDocument &document, const VlmReadWriteContext &context ) override;

    VlmLayoutGuideCollection &guides();
    const VlmLayoutGuideCollection &guides() const;

  public slots:
    void redraw();

  signals:
    void changed();
    void pageAboutToBeRemoved( int pageNumber );

  private:
    void addPageWithoutCommand( VlmLayoutItemPage *page, int beforePage );
    void removePageWithoutCommand( VlmLayoutItemPage *page, bool deletePage );
    void beginCommand( const QString &text );
    void endCommand();

    QPointer<VlmLayout> mLayout;
    std::unique_ptr<VlmLayoutGuideCollection> mGuideCollection;
    std::unique_ptr<VlmFillSymbol> mPageStyleSymbol;
    QList<VlmLayoutItemPage *> mPages;
    bool mBlockUndoCommands = false;
    QHash<QString, QPair<int, VlmLayoutPoint>> mPreviousItemPositions;
};

#endif // VLMLAYOUTPAGECOLLECTION_H
