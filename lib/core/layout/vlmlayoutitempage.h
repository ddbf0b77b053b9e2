#ifndef VLMLAYOUTITEMPAGE_H
#define VLMLAYOUTITEMPAGE_H

#include "velm_core.h"
#include "vlmlayoutitem.h"

/**
 * The item representing the paper of a layout page: a page size, an orientation that follows
 * from it, and the drawing of the paper with the page collection's page symbol.
 */
class VELM_CORE_EXPORT VlmLayoutItemPage : public VlmLayoutItem
{
    Q_OBJECT

  public:
    enum Orientation
    {
      Portrait,
      Landscape,
    };

    enum UndoCommand
    {
      UndoPageSymbol = 3000,
    };

    //! A page belonging to \a layout.
    explicit VlmLayoutItemPage( VlmLayout *layout );

    //! A new page for \a layout; the caller owns it.
    static VlmLayoutItemPage *create( VlmLayout *layout );

    int type() const override;
    QString displayName() const override;

    void setPageSize( const VlmLayoutSize &size );
    //! Sets a known page size (a name of the page size registry); false when the name is unknown.
    bool setPageSize( const QString &size, Orientation orientation = Portrait );
    VlmLayoutSize pageSize() const;

    Orientation orientation() const;

    //! Decodes "portrait" or "landscape" (case-insensitive); \a ok tells whether it was one of them.
    static VlmLayoutItemPage::Orientation decodePageOrientation( const QString &string, bool *ok = nullptr );

    QRectF boundingRect() const override;
    void attemptResize( const VlmLayoutSize &size, bool includesFrame = false ) override;
    VlmAbstractLayoutUndoCommand *createCommand( const QString &text, int id, QUndoCommand *parent = nullptr ) override;

  public slots:
    void redraw() override;

  protected:
    void draw( VlmLayoutItemRenderContext &context ) override;
    void drawFrame( VlmRenderContext &context ) override;
    void drawBackground( VlmRenderContext &context ) override;
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;
};

#endif // VLMLAYOUTITEMPAGE_H
