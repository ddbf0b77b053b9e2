#ifndef VLMMAPLAYER_H
#define VLMMAPLAYER_H

#include "velm_core.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

/**
 * Base class for all map layer types.
 *
 * This is the part of the class that background tasks rely on: a layer is a QObject
 * that announces its deletion, so that tasks depending on it can be canceled first.
 */
class VELM_CORE_EXPORT VlmMapLayer : public QObject
{
    Q_OBJECT

  public:
    //! Constructor for a layer named \a name.
    explicit VlmMapLayer( const QString &name = QString(), QObject *parent = nullptr );

    //! Emits willBeDeleted() before the layer goes.
    ~VlmMapLayer() override;

    //! Returns the display name of the layer.
    QString name() const { return mName; }

    //! Returns whether the layer is valid and can be used (its data source could be opened).
    bool isValid() const { return mValid; }

    //! Sets a custom property of the layer (user variables are kept as custom properties).
    void setCustomProperty( const QString &key, const QVariant &value ) { mCustomProperties.insert( key, value ); }

    //! The custom property \a key, or \a defaultValue when the layer has none.
    QVariant customProperty( const QString &key, const QVariant &defaultValue = QVariant() ) const { return mCustomProperties.value( key, defaultValue ); }

    void removeCustomProperty( const QString &key ) { mCustomProperties.remove( key ); }

  signals:
    //! Emitted in the destructor when the layer is about to be deleted, but it is still
    //! in a perfectly valid state.
    void willBeDeleted();

  protected:
    //! Sets whether the layer is valid.
    void setValid( bool valid ) { mValid = valid; }

  private:
    QString mName;
    bool mValid = false;
    QVariantMap mCustomProperties;
};

#endif // VLMMAPLAYER_H
