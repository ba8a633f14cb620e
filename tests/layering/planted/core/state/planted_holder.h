#pragma once

// A core header as a careless edit could leave it: the feature and the widget must be refused.
#include "features/demo/domain/demo.h"
#include <QObject>
#include <QtWidgets/QWidget>
