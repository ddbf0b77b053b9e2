#ifndef VLMLAYOUTITEM_H
#define VLMLAYOUTITEM_H

#include "velm_core.h"
#include "vlmlayoutobject.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

/**
 * The base of the items of a print layout: an identifier, a position and a size in
 * layout units.
 */
class VELM_CORE_EXPORT VlmLayoutItem : public VlmLayoutObject
{
    Q_OBJECT

  public:
    //! An item of \a layout (which may be null).
    explicit VlmLayoutItem( VlmLayout *layout );

    QString id() const { return mId; }
    void setId( const QString &id ) { mId = id; }

    //! The position of the item's top-left corner.
    QPointF positionWithUnits() const { return mPosition; }
    void attemptMove( QPointF position ) { mPosition = position; }

    //! The size of the item.
    QSizeF sizeWithUnits() const { return mSize; }
    void attemptResize( QSizeF size ) { mSize = size; }

    //! The global, project, layout and item scopes.
    VlmExpressionContext createExpressionContext() const override;

  private:
    QString mId;
    QPointF mPosition;
    QSizeF mSize;
};

#endif // VLMLAYOUTITEM_H
