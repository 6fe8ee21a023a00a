attribute vec4 position;

uniform mat4 positionMatrix;

void main()
{
    gl_Position = positionMatrix * position;
}
