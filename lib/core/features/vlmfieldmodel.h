#ifndef VLMFIELDMODEL_H
#define VLMFIELDMODEL_H

#include "velm_core.h"
#include "vlmfields.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QStringList>

class VlmVectorLayer;

/**
 * A model to display the fields of a given layer in widgets. Custom expressions may be added
 * after the fields at the end of the model when allowed, and an empty ("not set") choice may
 * be offered as the first row. The model follows changes of the layer's fields.
 */
class VELM_CORE_EXPORT VlmFieldModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    enum FieldRoles
    {
      FieldNameRole = Qt::UserRole + 1,
      FieldIndexRole = Qt::UserRole + 2,
      ExpressionRole = Qt::UserRole + 3,
      IsExpressionRole = Qt::UserRole + 4,
      ExpressionValidityRole = Qt::UserRole + 5,
      FieldTypeRole = Qt::UserRole + 6,
      FieldOriginRole = Qt::UserRole + 7,
      IsEmptyRole = Qt::UserRole + 8,
    };

    explicit VlmFieldModel( QObject *parent = nullptr );

    //! The index of the row of a field name (or of an expression shown by the model).
    QModelIndex indexFromName( const QString &fieldName );
    //! True when \a expression is a reference to a field of the layer.
    bool isField( const QString &expression ) const;
    void setAllowExpression( bool allowExpression );
    bool allowExpression() const { return mAllowExpression; }
    void setAllowEmptyFieldName( bool allowEmpty );
    bool allowEmptyFieldName() const { return mAllowEmpty; }
    //! Sets a single expression shown after the fields; nothing happens unless expressions are allowed.
    void setExpression( const QString &expression );
    void removeExpression();
    //! The layer whose fields are shown (null for none); not owned.
    VlmVectorLayer *layer() const { return mLayer; }
    void setLayer( VlmVectorLayer *layer );

    //! An HTML tooltip of a field: its name, alias and type.
    static QString fieldToolTip( const VlmField &field );

    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &child ) const override;
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent ) const override;
    QVariant data( const QModelIndex &index, int role ) const override;

  public slots:
    //! Reads the fields of the layer again; called whenever the layer's fields change.
    virtual void updateModel();

  private:
    void layerDeleted();

    VlmFields mFields;
    QStringList mExpression;
    VlmVectorLayer *mLayer = nullptr;
    bool mAllowExpression = false;
    bool mAllowEmpty = false;
    QMetaObject::Connection mFieldsConnection;
    QMetaObject::Connection mDestroyedConnection;
};

#endif // VLMFIELDMODEL_H
