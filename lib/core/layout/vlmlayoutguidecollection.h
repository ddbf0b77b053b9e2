#ifndef VLMLAYOUTGUIDECOLLECTION_H
#define VLMLAYOUTGUIDECOLLECTION_H

#include "velm_core.h"
#include "vlmlayoutmeasurement.h"
#include "vlmlayoutserializableobject.h"

#include <QAbstractTableModel>
#include <QGraphicsLineItem>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <memory>

class VlmLayout;
class VlmLayoutItemPage;
class VlmLayoutPageCollection;

/**
 * The configuration of a single snap guide used by a layout: a horizontal or vertical line
 * on one page, at a position within that page.
 */
class VELM_CORE_EXPORT VlmLayoutGuide : public QObject
{
    Q_OBJECT

  public:
    /**
     * A new guide with the given \a orientation and initial \a position. A layout must be set
     * (setLayout()) before the guide is used; adding it to a guide collection sets the layout.
     */
    VlmLayoutGuide( Qt::Orientation orientation, VlmLayoutMeasurement position, VlmLayoutItemPage *page );
    ~VlmLayoutGuide() override;

    VlmLayout *layout() const;
    void setLayout( VlmLayout *layout );

    Qt::Orientation orientation() const { return mOrientation; }

    VlmLayoutMeasurement position() const { return mPosition; }
    void setPosition( VlmLayoutMeasurement position );

    VlmLayoutItemPage *page();
    void setPage( VlmLayoutItemPage *page );

    //! Moves the line item to the guide's current position.
    void update();

    QGraphicsLineItem *item();

    //! The position in absolute layout units.
    double layoutPosition() const;
    void setLayoutPosition( double position );

  signals:
    void positionChanged();

  private:
    Qt::Orientation mOrientation = Qt::Horizontal;
    VlmLayoutMeasurement mPosition;
    QPointer<VlmLayoutItemPage> mPage;
    QPointer<VlmLayout> mLayout;
    std::unique_ptr<QGraphicsLineItem> mLineItem;
};

/**
 * Stores and manages the snap guides used by a layout, and presents them as a table model
 * (column 0 the position, column 1 its unit).
 */
class VELM_CORE_EXPORT VlmLayoutGuideCollection : public QAbstractTableModel, public VlmLayoutSerializableObject
{
    Q_OBJECT

  public:
    enum Roles
    {
      OrientationRole = Qt::UserRole,
      PositionRole,
      UnitsRole,
      PageRole,
      LayoutPositionRole,
    };

    VlmLayoutGuideCollection( VlmLayout *layout, VlmLayoutPageCollection *pageCollection );
    ~VlmLayoutGuideCollection() override;

    QString stringType() const override { return QStringLiteral( "LayoutGuideCollection" ); }
    VlmLayout *layout() override;

    int rowCount( const QModelIndex &parent ) const override;
    int columnCount( const QModelIndex &parent ) const override;
    QVariant data( const QModelIndex &index, int role ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role ) override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    QVariant headerData( int section, Qt::Orientation orientation, int role = Qt::DisplayRole ) const override;
    bool removeRows( int row, int count, const QModelIndex &parent = QModelIndex() ) override;

    //! Adds a guide; the collection takes it and sets its layout.
    void addGuide( VlmLayoutGuide *guide );
    //! Removes the guide and deletes it.
    void removeGuide( VlmLayoutGuide *guide );
    void setGuideLayoutPosition( VlmLayoutGuide *guide, double position );
    void clear();

    //! Resets the guides of every other page to the guides of \a sourcePage.
    void applyGuidesToAllOtherPages( int sourcePage );

    void update();

    QList<VlmLayoutGuide *> guides();
    QList<VlmLayoutGuide *> guides( Qt::Orientation orientation, int page = -1 );
    QList<VlmLayoutGuide *> guidesOnPage( int page );

    bool visible() const { return mGuidesVisible; }
    void setVisible( bool visible );

    bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readXml( const QDomElement &collectionElement, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private slots:
    void pageAboutToBeRemoved( int pageNumber );

  private:
    void beginCommand( const QString &text );
    void endCommand();

    QPointer<VlmLayout> mLayout;
    VlmLayoutPageCollection *mPageCollection = nullptr;
    QList<VlmLayoutGuide *> mGuides;
    bool mGuidesVisible = true;
    bool mBlockUndoCommands = false;
};

//! Filters a guide collection to the guides of one orientation on one page.
class VELM_CORE_EXPORT VlmLayoutGuideProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    //! Page numbers begin at 0.
    VlmLayoutGuideProxyModel( QObject *parent, Qt::Orientation orientation, int page );

    void setPage( int page );

    bool filterAcceptsRow( int sourceRow, const QModelIndex &sourceParent ) const override;
    bool lessThan( const QModelIndex &left, const QModelIndex &right ) const override;

  private:
    Qt::Orientation mOrientation;
    int mPage = 0;
};

#endif // VLMLAYOUTGUIDECOLLECTION_H
