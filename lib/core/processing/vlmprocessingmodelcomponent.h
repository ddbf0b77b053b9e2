#ifndef VLMPROCESSINGMODELCOMPONENT_H
#define VLMPROCESSINGMODELCOMPONENT_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QPointF>
#include <QString>
#include <QVariantMap>

/**
 * The base of the pieces of a processing model: each is drawn as a box at a position in the
 * graphical modeller and carries a free description. Only subclasses are meant to be created.
 */
class VELM_CORE_EXPORT VlmProcessingModelComponent : public VlmDeletionNotice
{
  public:
    virtual ~VlmProcessingModelComponent() = default;

    //! The friendly description.
    QString description() const;
    void setDescription( const QString &description );

    //! The position in the graphical modeller.
    QPointF position() const;
    void setPosition( QPointF position );

    //! Writes the common properties (position, description) into \a map.
    void saveCommonProperties( QVariantMap &map ) const;

    //! Restores the common properties from a map that saveCommonProperties() wrote.
    void restoreCommonProperties( const QVariantMap &map );

  protected:
    VlmProcessingModelComponent( const QString &description = QString() );
    VlmProcessingModelComponent( const VlmProcessingModelComponent &other ) = default;
    VlmProcessingModelComponent &operator=( const VlmProcessingModelComponent &other ) = default;

  private:
    QPointF mPosition;
    QString mDescription;
};

#endif // VLMPROCESSINGMODELCOMPONENT_H
